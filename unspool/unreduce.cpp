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

#include "platform/far_table.h"
#include "unspool/entry_header.h"
#include "unspool/streams.h"

namespace unspool {

namespace {

constexpr uint16_t SET_COUNT = 256;
constexpr uint16_t SLOTS_PER_SET = 64;
constexpr uint16_t SET_BYTES = 1 + SLOTS_PER_SET;  // the count, then the slots
constexpr uint8_t DLE = 144;
constexpr uint16_t FIRST_REDUCED_METHOD = 2;
constexpr uint16_t MIN_COPY_LENGTH = 3;

static_assert(SET_COUNT * SET_BYTES == 16640, "256 follower sets of 65 bytes");

FAR_TABLE FarTable<uint8_t, SET_COUNT * SET_BYTES> follower_sets;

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
    uint16_t v;              // the byte after the DLE
    uint16_t length;         // match length less 3
};
ReduceState state;

// Bits of an index into a set of `count` followers: the smallest w >= 1 with 2^w >= count.
constexpr uint16_t follower_width(uint16_t count) {
    uint16_t width = 1;
    while ((1u << width) < count) ++width;
    return width;
}
static_assert(follower_width(1) == 1 && follower_width(2) == 1 && follower_width(3) == 2 &&
              follower_width(8) == 3 && follower_width(9) == 4 && follower_width(33) == 6 &&
              follower_width(63) == 6);

void read_follower_sets() {
    for (int16_t set = SET_COUNT - 1; set >= 0; --set) {
        const size_t base = static_cast<size_t>(set) * SET_BYTES;
        const uint16_t count = read_bits(6);
        follower_sets.set(base, static_cast<uint8_t>(count));
        for (uint16_t slot = 0; slot < count; ++slot)
            follower_sets.set(base + 1 + slot, static_cast<uint8_t>(read_bits(8)));
    }
}

// follower_width of every count a set can have.
struct WidthTable {
    uint8_t width[SLOTS_PER_SET];
};
constexpr WidthTable make_width_table() {
    WidthTable t{};
    for (uint16_t count = 0; count < SLOTS_PER_SET; ++count) t.width[count] = static_cast<uint8_t>(follower_width(count));
    return t;
}
constexpr WidthTable WIDTHS = make_width_table();

constexpr uint16_t PLAIN_BYTE_BITS = 9;  // the 1 bit that announces a plain byte, and the byte

uint8_t next_coded_byte(uint8_t previous) {
    const size_t base = static_cast<size_t>(previous) * SET_BYTES;
    const uint16_t count = follower_sets.get(base);
    if (count == 0) return static_cast<uint8_t>(read_bits(8));
    const uint16_t width = WIDTHS.width[count];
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
        const uint8_t c = next_coded_byte(previous);
        if (byte_source.input_exhausted) return;
        expand_byte(c);
        previous = c;
    }
}

}  // namespace unspool
