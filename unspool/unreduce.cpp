// Format notes.
//
// The member's data opens with 256 follower sets, last set first (255 down to 0): a
// 6-bit count, then that many 8-bit followers. Each coded byte is then read in the
// context of the coded byte before it (0 before the first): with an empty set, 8 plain
// bits; otherwise a 1 bit announces 8 plain bits and a 0 bit an index into the set, as
// wide as the set's count needs. An index past the count takes the slot as it is: slots
// above the count keep what an earlier reduced member left (0 at start).
//
// The coded bytes then go through the DLE machine: 144 followed by 0 is a literal 144;
// 144 followed by V starts a copy whose length is the low bits of V (the length mask; an
// all-ones length takes one more byte) plus 3, and whose distance is the high bits of V
// times 256 plus the next byte plus 1. The context is always the coded byte, never a
// byte a copy produced. The size is checked only before each coded byte, so a copy is
// always completed.
#include "unspool/unreduce.h"

#include "unspool/chunk_run.h"
#include "unspool/entry_header.h"
#include "unspool/streams.h"
#include "unspool/unreduce_run.h"

namespace unspool {

namespace reducing {
FAR_TABLE FarTable<uint8_t, SET_COUNT * SET_BYTES> follower_sets;
ReduceState state;
}  // namespace reducing

using namespace reducing;

namespace {

constexpr uint16_t FIRST_REDUCED_METHOD = 2;

void read_follower_sets() {
    for (int16_t set = SET_COUNT - 1; set >= 0; --set) {
        const size_t base = static_cast<size_t>(set) * SET_BYTES;
        const uint16_t count = read_bits(6);
        follower_sets.set(base, static_cast<uint8_t>(count));
        for (uint16_t slot = 0; slot < count; ++slot)
            follower_sets.set(base + 1 + slot, static_cast<uint8_t>(read_bits(8)));
        note_follower_set(static_cast<uint16_t>(set), count);
    }
}

uint8_t next_coded_byte(uint8_t previous) {
    const size_t base = static_cast<size_t>(previous) * SET_BYTES;
    const uint16_t count = follower_sets.get(base);
    if (count == 0) return static_cast<uint8_t>(read_bits(8));
    const uint16_t width = WIDTHS.of[count].width;
    uint16_t ahead;
    if (peek_bits(PLAIN_BYTE_BITS, ahead)) {
        // Both forms in one look: a plain byte after a 1 bit, an index after a 0 bit.
        if (ahead & 1) {
            drop_bits(PLAIN_BYTE_BITS);
            return static_cast<uint8_t>(ahead >> 1);
        }
        drop_bits(1 + width);
        return follower_sets.get(base + 1 + ((ahead >> 1) & ((1u << width) - 1)));
    }
    if (read_bits(1) == 1) return static_cast<uint8_t>(read_bits(8));
    const uint16_t index = read_bits(width);
    return follower_sets.get(base + 1 + index);
}

void copy_match(uint8_t c) {
    const uint16_t distance = static_cast<uint16_t>((state.v >> (8 - state.reduce_factor)) * 256 + c + 1);
    copy_back(distance, static_cast<uint16_t>(state.length + MIN_COPY_LENGTH));
}

void expand_byte(uint8_t c) {
    switch (state.dle_state) {
    case DLE_PLAIN:
        if (c == DLE) {
            state.dle_state = DLE_SEEN;
        } else {
            put_byte(c);
        }
        break;
    case DLE_SEEN:
        if (c == 0) {
            put_byte(DLE);
            state.dle_state = DLE_PLAIN;
        } else {
            state.v = c;
            state.length = c & state.length_mask;
            state.dle_state = state.length == state.length_mask ? DLE_LENGTH_EXTRA : DLE_DISTANCE;
        }
        break;
    case DLE_LENGTH_EXTRA:
        state.length += c;
        state.dle_state = DLE_DISTANCE;
        break;
    default:
        copy_match(c);
        state.dle_state = DLE_PLAIN;
        break;
    }
}

}  // namespace

void clear_follower_sets() { follower_sets.fill(0); }

void unreduce() {
    state.reduce_factor = entry_header.method - (FIRST_REDUCED_METHOD - 1);
    state.length_mask = 0x7F >> (state.reduce_factor - 1);
    state.dle_state = DLE_PLAIN;
    read_follower_sets();
    uint8_t previous = 0;
    for (;;) {
        if (byte_source.input_exhausted) return;
        if (output_window.bytes_out >= entry_header.uncompressed_size) return;
        PendingCopy copy{0, 0};
        if (byte_source.buffered >= UNREDUCE_RUN_ROOM && chunk_runs_enabled && unreduce_run(previous, copy)) {
            if (copy.count != 0) copy_back(copy.back, copy.count);
            continue;
        }
        const uint8_t c = next_coded_byte(previous);
        if (byte_source.input_exhausted) return;
        expand_byte(c);
        previous = c;
    }
}

}  // namespace unspool
