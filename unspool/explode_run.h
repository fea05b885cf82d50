// What explode shares with its fast runs (chunk_run.h): the member's settings, the forms
// in which the tables' lookups give the parts of a match, what a run hands back, and the
// runs' entries. explode.cpp holds the method and its format notes; each target's run
// lives in unspool/dos/ or unspool/host/.
#pragma once

#include <cstdint>

#include "unspool/shannon_fano.h"

namespace unspool::exploding {

constexpr int16_t LONG_LENGTH_SYMBOL = 63;  // followed by a byte added to the length

struct ExplodeSettings {
    uint16_t low_distance_bits;  // 7 with the 8 KB dictionary, else 6
    uint16_t min_match_length;   // 3 with a literal table, else 2
    bool literal_tree;
};
extern ExplodeSettings settings;

// The forms in which the lookups give the parts of a match: distance + 1 less the low
// bits, and the length less any extra byte, the symbol that an extra byte follows marked.
inline SfValueForm distance_form(uint16_t low_distance_bits) {
    return SfValueForm{static_cast<uint8_t>(low_distance_bits), 1, -1};
}
inline SfValueForm length_form(uint16_t min_match_length) {
    return SfValueForm{0, min_match_length, LONG_LENGTH_SYMBOL};
}

// How far a run got with the symbol it stopped in, when it stopped inside one: its bits
// up to there are taken, and the portable code reads the rest and carries it out.
enum RunStage : uint16_t {
    RUN_ENDED = 0,         // between symbols
    RUN_LITERAL = 1,       // the literal's flag is taken; its code is next
    RUN_DISTANCE = 2,      // the low distance bits are taken (`low_or_back`); the distance code is next
    RUN_LENGTH = 3,        // the distance is known (`low_or_back` is distance + 1); the length code is next
    RUN_COPY = 4,          // distance and length are known; the copy is to be made
    RUN_EXTRA = 5,         // the length lacks its extra byte
};
struct HandedBack {
    uint16_t stage;
    uint16_t low_or_back;  // the low distance bits, or, once the distance is known, distance + 1
    uint16_t length;       // at RUN_COPY and RUN_EXTRA
};

// The run: the symbols whose bits lie in the fetched chunk, as the portable loop decodes
// them; a symbol it stops inside comes back in `handed_back`. True when it took a bit.
// Called only while the chunk holds at least EXPLODE_RUN_ROOM bytes not yet taken.
bool explode_run(HandedBack& handed_back);
extern const uint16_t EXPLODE_RUN_ROOM;

// Called once the member's tables are built, for a run that keeps lookups of its own
// (or, without a literal table, a lookup of plain literals).
void note_explode_tables_built();

}  // namespace unspool::exploding
