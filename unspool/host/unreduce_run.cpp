// The unreduce run on Linux (chunk_run.h), in C++: the sets kept in a form that the
// next bits index directly, and the copies made by moves of 16 bytes.
#include <cstddef>
#include <cstdint>

#include "unspool/chunk_run.h"
#include "unspool/entry_header.h"
#include "unspool/host/run_tools.h"
#include "unspool/streams.h"
#include "unspool/unreduce_run.h"

namespace unspool::reducing {

namespace {

// How the coded byte after each byte is read, by that byte: 0 for an empty set, whose
// coded bytes are all plain; else the bits the coded byte takes after a 0 bit (an index,
// with the flag bit). After a 1 bit it takes PLAIN_BYTE_BITS.
constexpr uint8_t EMPTY_SET_FORM = 0;
uint8_t follower_forms[SET_COUNT];

// Every set's slots by the next six bits, whatever the index's width (slot i & mask at
// i), the sets side by side for each value of the bits: the hot loop finds the follower
// without waiting for the width, and the column of the next bits is chosen from the bits
// alone, so that the previous byte only has to pick the entry in it.
uint8_t followers_by_six_bits[SLOTS_PER_SET][SET_COUNT];


// `if_set` when bit 0 of `bits` is set, else `if_clear`, without a branch, for a choice
// that comes as good as random. The compiler makes a branch of the plain conditional
// (which would spare the load of `if_clear`), so it is spelt out here.
UNSPOOL_HOT uint32_t choose_by_bit_0(uint32_t bits, uint32_t if_set, uint32_t if_clear) {
#if defined(__x86_64__)
    asm("testb $1, %b[bits]\n\tcmovnz %[if_set], %[chosen]"
        : [chosen] "+r"(if_clear)
        : [if_set] "r"(if_set), [bits] "q"(bits)
        : "cc");
    return if_clear;
#else
    return if_clear ^ ((if_clear ^ if_set) & (0u - (bits & 1)));
#endif
}

// The next coded byte after `previous`, whose set's form is `form`, from the bits
// `ahead` (those held before the latest refill, which cover the coded byte); gives the
// form of the coded byte's own set in `form`, so that the bits a coded byte takes are
// chosen from a register rather than looked up by the byte before. After a flag bit
// both forms are worked out and one is chosen, since which comes is as good as random;
// an empty set, rare in large members and common in short ones, is a branch of its own.
UNSPOOL_HOT uint32_t coded_byte_from_chunk(ChunkBits& bits, uint32_t ahead, uint32_t previous, uint32_t& form) {
    if (__builtin_expect(form == EMPTY_SET_FORM, 0)) {
        const uint32_t plain_byte = ahead & 0xFF;
        bits.drop(PLAIN_BYTE_BITS - 1);
        form = follower_forms[plain_byte];
        return plain_byte;
    }
    // The column of the six bits after the flag bit, each SET_COUNT bytes long.
    const uint8_t* const column = &followers_by_six_bits[0][0] + ((ahead << 7) & ((SLOTS_PER_SET - 1) * SET_COUNT));
    const uint32_t follower = column[previous];
    const uint32_t chosen = choose_by_bit_0(ahead, (ahead >> 1) & 0xFF, follower);
    bits.drop(static_cast<uint16_t>(choose_by_bit_0(ahead, PLAIN_BYTE_BITS, form)));
    form = follower_forms[chosen];
    return chosen;
}

// A copy reaches at most 4096 bytes back (a high part of at most 15, times 256, plus a
// byte, plus 1). The window is longer by far, so the bytes just after a copy's end are
// never read before they are produced again, nor written out before: a copy may overrun
// its end, within the window.
constexpr uint16_t FARTHEST_BACK = 4096;
static_assert(FARTHEST_BACK + COPY_STEP < WINDOW_SIZE, "a copy's overrun is never read back");

// The usual copy, from at least a step back and from the member's bytes in this pass of
// the window, in steps of 16 bytes, the last of which may overrun: no branch on the
// count's size. False, with nothing done, for any other copy.
UNSPOOL_HOT bool copy_by_steps(uint8_t* out, uint16_t back, uint16_t count, const uint8_t* window_end) {
    const uint8_t* const from = out - back;
    if (back < COPY_STEP || from < output_window.window || window_end - out < count + COPY_STEP - 1) return false;
    copy_in_steps(out, from, count);
    return true;
}

}  // namespace

// The coded bytes whose bits all lie in the fetched chunk, as the portable loop decodes
// them, with the bit reader, the DLE machine and the place of the next byte in locals. A
// run stops before a coded byte at the window's end or the member's size; a copy it
// cannot make within the window (one that reaches before the member's first byte or
// across an end of the window) it gives back in `copy`, and stops after it.
const uint16_t UNREDUCE_RUN_ROOM = ChunkBits::ROOM;

bool unreduce_run(uint8_t& previous_byte, PendingCopy& copy) {
    ChunkRun chunk = load_chunk_run(entry_header.uncompressed_size);
    OutputWindow& w = output_window;
    const uint32_t start_bit = chunk_bit_position(chunk);
    ChunkBits bits(chunk);
    uint8_t* const window_end = w.window + WINDOW_SIZE;
    uint8_t* const first = chunk.out;
    uint8_t* const out_end = chunk.out_end;
    // A copy may go past the size, but neither past the window's end nor the signed count's top.
    const int32_t room = INT32_MAX - w.bytes_out;
    uint8_t* const copy_end = room < window_end - first ? first + room : window_end;
    const bool history = chunk.history;
    const uint16_t length_mask = state.length_mask;
    const uint16_t distance_shift = static_cast<uint16_t>(8 - state.reduce_factor);
    uint16_t dle_state = state.dle_state;
    uint16_t v = state.v;
    uint16_t length = state.length;
    uint8_t* out = first;
    bool handed_back = false;  // a copy left to copy_back
    uint16_t back = 0;
    uint32_t previous = previous_byte;  // a whole register: it picks the next entry
    uint32_t form = follower_forms[previous];
    // A coded byte is read from the bits held before the refill made for it: after the
    // first refill at least 47 are held before each later one (a coded byte takes at most
    // 9 of the 56), and fewer only when the chunk's last bytes are all taken, when the
    // refill fails as well. The refill's bits join while the coded byte is decoded, not
    // before it.
    if (bits.refill_for(PLAIN_BYTE_BITS)) do {
        const uint32_t ahead = bits.ahead();
        if (!bits.refill_for(PLAIN_BYTE_BITS)) break;
        const uint32_t c = coded_byte_from_chunk(bits, ahead, previous, form);
        previous = c;
        if (dle_state == DLE_PLAIN) {
            if (c != DLE) {
                *out++ = static_cast<uint8_t>(c);
            } else {
                dle_state = DLE_SEEN;
            }
        } else if (dle_state == DLE_SEEN) {
            if (c == 0) {
                *out++ = DLE;
                dle_state = DLE_PLAIN;
            } else {
                v = static_cast<uint16_t>(c);
                length = static_cast<uint16_t>(c & length_mask);
                dle_state = length == length_mask ? DLE_LENGTH_EXTRA : DLE_DISTANCE;
            }
        } else if (dle_state == DLE_LENGTH_EXTRA) {
            length = static_cast<uint16_t>(length + c);
            dle_state = DLE_DISTANCE;
        } else {
            dle_state = DLE_PLAIN;
            back = static_cast<uint16_t>((v >> distance_shift) * 256 + c + 1);
            const uint16_t count = static_cast<uint16_t>(length + MIN_COPY_LENGTH);
            if (count <= copy_end - out &&
                (copy_by_steps(out, back, count, window_end) || copy_in_window(out, back, count, history))) {
                out += count;
                continue;
            }
            handed_back = true;
            break;
        }
    } while (out < out_end);
    bits.store(chunk);
    const bool bits_taken = chunk_bit_position(chunk) != start_bit;
    chunk.out = out;
    state.dle_state = dle_state;
    state.v = v;
    state.length = length;
    previous_byte = static_cast<uint8_t>(previous);
    if (handed_back) copy = PendingCopy{back, static_cast<uint16_t>(length + MIN_COPY_LENGTH)};
    store_chunk_run(chunk);
    return bits_taken;
}


void note_follower_set(uint16_t set, uint16_t count) {
    const FollowerIndex index = WIDTHS.of[count];
    follower_forms[set] = count == 0 ? EMPTY_SET_FORM : static_cast<uint8_t>(1 + index.width);
    const size_t base = static_cast<size_t>(set) * SET_BYTES + 1;
    for (uint16_t i = 0; i < SLOTS_PER_SET; ++i) followers_by_six_bits[i][set] = follower_sets.get(base + (i & index.mask));
}

}  // namespace unspool::reducing
