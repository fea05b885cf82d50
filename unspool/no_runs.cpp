// The decoders with no fast run (chunk_run.h), for a build that turns every run off: each
// run takes nothing, so every symbol goes through its decoder's portable loop.
#include "unspool/chunk_run.h"
#include "unspool/crc32.h"
#include "unspool/explode_run.h"
#include "unspool/unreduce_run.h"
#include "unspool/unshrink_run.h"

namespace unspool {

// Nothing is left to turn off.
bool chunk_runs_enabled = false;

void copy_forward(uint8_t* to, const uint8_t* source, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) to[i] = source[i];
}

size_t crc32_run(uint32_t&, const uint8_t*, size_t) { return 0; }

}  // namespace unspool

namespace unspool::reducing {

const uint16_t UNREDUCE_RUN_ROOM = 0xFFFF;  // more than a chunk ever holds
bool unreduce_run(uint8_t&, PendingCopy&) { return false; }
void note_follower_set(uint16_t, uint16_t) {}

}  // namespace unspool::reducing

namespace unspool::shrinking {

bool unshrink_run(int32_t) { return false; }
bool clear_leaves_fast(uint16_t, uint16_t&) { return false; }
void note_dictionary_started() {}
void note_entry_made(uint16_t) {}

}  // namespace unspool::shrinking

namespace unspool::exploding {

const uint16_t EXPLODE_RUN_ROOM = 0xFFFF;  // more than a chunk ever holds
bool explode_run(HandedBack&) { return false; }
void note_explode_tables_built() {}

}  // namespace unspool::exploding
