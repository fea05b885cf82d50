// What unreduce shares with its fast runs (chunk_run.h): the follower sets, the state of
// the DLE machine between coded bytes, and the run's entry. unreduce.cpp holds the method
// and its format notes; each target's run lives in unspool/dos/ or unspool/host/.
#pragma once

#include <cstdint>

#include "platform/far_table.h"

namespace unspool::reducing {

constexpr uint16_t SET_COUNT = 256;
constexpr uint16_t SLOTS_PER_SET = 64;
constexpr uint16_t SET_BYTES = 1 + SLOTS_PER_SET;  // the count, then the slots
constexpr uint8_t DLE = 144;
constexpr uint16_t MIN_COPY_LENGTH = 3;
constexpr uint16_t PLAIN_BYTE_BITS = 9;  // the 1 bit that announces a plain byte, and the byte

static_assert(SET_COUNT * SET_BYTES == 16640, "256 follower sets of 65 bytes");

// By the coded byte before: the count, then the slots.
extern FarTable<uint8_t, SET_COUNT * SET_BYTES> follower_sets;

enum DleState : uint16_t {
    DLE_PLAIN = 0,         // bytes pass through
    DLE_SEEN = 1,          // after a DLE byte
    DLE_LENGTH_EXTRA = 2,  // waiting for the length extension
    DLE_DISTANCE = 3,      // waiting for the distance byte
};

struct ReduceState {
    uint16_t reduce_factor;  // method - 1: 1 to 4
    uint16_t length_mask;    // 7Fh >> (factor - 1)
    uint16_t dle_state;
    uint16_t v;              // the byte after the DLE (a run keeps only its high part)
    uint16_t length;         // match length less 3
};
extern ReduceState state;

// Bits of an index into a set of `count` followers: the smallest w >= 1 with 2^w >= count.
constexpr uint16_t follower_width(uint16_t count) {
    uint16_t width = 1;
    while ((1u << width) < count) ++width;
    return width;
}
static_assert(follower_width(1) == 1 && follower_width(2) == 1 && follower_width(3) == 2 &&
              follower_width(8) == 3 && follower_width(9) == 4 && follower_width(33) == 6 &&
              follower_width(63) == 6);

// follower_width of every count a set can have, and the mask of an index that wide.
struct FollowerIndex {
    uint8_t width;
    uint8_t mask;
};
struct WidthTable {
    FollowerIndex of[SLOTS_PER_SET];
};
constexpr WidthTable make_width_table() {
    WidthTable t{};
    for (uint16_t count = 0; count < SLOTS_PER_SET; ++count) {
        t.of[count].width = static_cast<uint8_t>(follower_width(count));
        t.of[count].mask = static_cast<uint8_t>((1u << follower_width(count)) - 1);
    }
    return t;
}
inline constexpr WidthTable WIDTHS = make_width_table();

// The run: coded bytes from the fetched chunk, the first in the context of `previous`,
// which it sets to the last one it decoded. A copy it leaves to copy_back comes back in
// `copy` (its bits are taken): `back` bytes back, `count` bytes; count 0 for none.
struct PendingCopy {
    uint16_t back;
    uint16_t count;
};
// Called only while the chunk holds at least UNREDUCE_RUN_ROOM bytes not yet taken.
bool unreduce_run(uint8_t& previous, PendingCopy& copy);
extern const uint16_t UNREDUCE_RUN_ROOM;

// Called for each follower set once it is read, for a run that keeps the sets in a form
// of its own.
void note_follower_set(uint16_t set, uint16_t count);

}  // namespace unspool::reducing
