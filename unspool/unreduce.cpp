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
constexpr WidthTable WIDTHS = make_width_table();

constexpr uint16_t PLAIN_BYTE_BITS = 9;  // the 1 bit that announces a plain byte, and the byte

#if !defined(MORVA_DOS)
// How the coded byte after each byte is read, by that byte, on Linux: 0 for an empty
// set, whose coded bytes are all plain; else the bits the coded byte takes after a 0 bit
// (an index, with the flag bit). After a 1 bit it takes PLAIN_BYTE_BITS.
constexpr uint8_t EMPTY_SET_FORM = 0;
uint8_t follower_forms[SET_COUNT];

// Every set's slots by the next six bits, whatever the index's width (slot i & mask at
// i), the sets side by side for each value of the bits: the hot loop finds the follower
// without waiting for the width, and the column of the next bits is chosen from the bits
// alone, so that the previous byte only has to pick the entry in it.
uint8_t followers_by_six_bits[SLOTS_PER_SET][SET_COUNT];

void note_follower_form(uint16_t set, uint16_t count) {
    const FollowerIndex index = WIDTHS.of[count];
    follower_forms[set] = count == 0 ? EMPTY_SET_FORM : static_cast<uint8_t>(1 + index.width);
    const size_t base = static_cast<size_t>(set) * SET_BYTES + 1;
    for (uint16_t i = 0; i < SLOTS_PER_SET; ++i) followers_by_six_bits[i][set] = follower_sets.get(base + (i & index.mask));
}
#endif

void read_follower_sets() {
    for (int16_t set = SET_COUNT - 1; set >= 0; --set) {
        const size_t base = static_cast<size_t>(set) * SET_BYTES;
        const uint16_t count = read_bits(6);
        follower_sets.set(base, static_cast<uint8_t>(count));
        for (uint16_t slot = 0; slot < count; ++slot)
            follower_sets.set(base + 1 + slot, static_cast<uint8_t>(read_bits(8)));
#if !defined(MORVA_DOS)
        note_follower_form(static_cast<uint16_t>(set), count);
#endif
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

#if defined(MORVA_DOS)

// The coded bytes whose bits all lie in the fetched chunk, in assembly: the compiler's
// 16-bit code takes about twice the instructions. It runs the DLE machine too, and hands
// back only the copies that reach before the member's first byte or across an end of the
// window, which copy_back makes.
struct ChunkRun {
    // Taken and given back.
    uint32_t bits;       // as ChunkBits keeps them
    uint16_t count;
    uint16_t in;         // address of the next untaken byte of the chunk
    uint16_t out;        // address in the window of the next byte to produce
    uint32_t set;        // offset of the previous coded byte's follower set
    uint16_t dle_state;
    uint16_t length;     // match length less 3
    uint16_t high;       // the distance's high part, times 256
    // Taken.
    uint16_t in_limit;   // a coded byte starts only below it
    uint16_t out_limit;  // the window's end, or where the member's size is reached
    uint16_t window_start;
    uint16_t window_end;
    uint16_t history;    // nonzero once the window has been filled
    uint16_t length_mask;
    uint16_t distance_shift;
    // Given back: nonzero with a copy to make, from `back` bytes back.
    uint16_t copy_pending;
    uint16_t back;
};
ChunkRun run;

// The bytes a coded byte of the run may read: at most one refill, which loads 4.
constexpr uint16_t CHUNK_ROOM = 4;

void run_coded_bytes() {
    asm volatile(
        "movl %[bits], %%ebx\n\t"
        "movzwl %[count], %%edx\n\t"
        "movb %[dle_state], %%dh\n\t"
        "movw %[in], %%si\n\t"
        "movw %[out], %%di\n\t"
        "movl %[set], %%ebp\n"
        // A coded byte: at most 9 bits; 4 bytes loaded at a time when fewer are held.
        "1:\n\t"
        "cmpb $8, %%dl\n\t"
        "ja 2f\n\t"
        "movl (%%si), %%eax\n\t"
        "movb %%dl, %%cl\n\t"
        "shll %%cl, %%eax\n\t"
        "orl %%eax, %%ebx\n\t"
        "movzbw %%dl, %%cx\n\t"
        "xorb $31, %%cl\n\t"
        "shrb $3, %%cl\n\t"
        "addw %%cx, %%si\n\t"
        "orb $24, %%dl\n"
        "2:\n\t"
        "movzbl %%fs:%c[sets](%%ebp), %%eax\n\t"
        "testb %%al, %%al\n\t"
        "jz 3f\n\t"
        "shrl $1, %%ebx\n\t"
        "decb %%dl\n\t"
        "jc 3f\n\t"
        // An index into the set.
        "movw %c[widths](,%%eax,2), %%cx\n\t"
        "movb %%bl, %%al\n\t"
        "andb %%ch, %%al\n\t"
        "shrl %%cl, %%ebx\n\t"
        "subb %%cl, %%dl\n\t"
        "movb %%fs:%c[sets]+1(%%ebp,%%eax), %%al\n\t"
        "jmp 4f\n"
        // A plain byte.
        "3:\n\t"
        "movb %%bl, %%al\n\t"
        "shrl $8, %%ebx\n\t"
        "subb $8, %%dl\n"
        // The coded byte in AL: it chooses the next set; then the DLE machine.
        "4:\n\t"
        "movzbl %%al, %%ebp\n\t"
        "imull %[set_bytes], %%ebp, %%ebp\n\t"
        "testb %%dh, %%dh\n\t"
        "jnz 5f\n\t"
        "cmpb %[dle], %%al\n\t"
        "je 6f\n\t"
        "stosb\n"
        "10:\n\t"
        "cmpw %[out_limit], %%di\n\t"
        "jae 30f\n\t"
        "cmpw %[in_limit], %%si\n\t"
        "jb 1b\n\t"
        "jmp 30f\n"
        "6:\n\t"
        "movb $1, %%dh\n\t"
        "jmp 10b\n"
        "5:\n\t"
        "cmpb $1, %%dh\n\t"
        "jne 7f\n\t"
        // After a DLE: 0 is a literal DLE; anything else gives the length and the
        // distance's high part.
        "testb %%al, %%al\n\t"
        "jnz 11f\n\t"
        "movb %[dle], %%al\n\t"
        "stosb\n\t"
        "movb $0, %%dh\n\t"
        "jmp 10b\n"
        "11:\n\t"
        "movzbw %%al, %%ax\n\t"
        "movw %%ax, %%cx\n\t"
        "andw %[length_mask], %%cx\n\t"
        "movw %%cx, %[length]\n\t"
        "movb %[distance_shift], %%cl\n\t"
        "shrb %%cl, %%al\n\t"
        "movb %%al, %%ah\n\t"
        "movb $0, %%al\n\t"
        "movw %%ax, %[high]\n\t"
        "movb $3, %%dh\n\t"
        "movw %[length], %%ax\n\t"
        "cmpw %[length_mask], %%ax\n\t"
        "jne 10b\n\t"
        "movb $2, %%dh\n\t"
        "jmp 10b\n"
        "7:\n\t"
        "movzbw %%al, %%ax\n\t"
        "cmpb $2, %%dh\n\t"
        "jne 8f\n\t"
        "addw %%ax, %[length]\n\t"
        "movb $3, %%dh\n\t"
        "jmp 10b\n"
        // The distance byte: copy length + 3 bytes from high + byte + 1 back.
        "8:\n\t"
        "movb $0, %%dh\n\t"
        "addw %[high], %%ax\n\t"
        "incw %%ax\n\t"
        "movw %%ax, %[back]\n\t"
        "movw %[length], %%cx\n\t"
        "addw $3, %%cx\n\t"
        "movw %%di, %%ax\n\t"
        "subw %[window_start], %%ax\n\t"
        "cmpw %[back], %%ax\n\t"
        "jb 9f\n\t"
        "movw %%di, %%ax\n\t"
        "subw %[back], %%ax\n\t"
        "jmp 12f\n"
        // Behind the window's start: the same bytes at its far end, when it has them.
        "9:\n\t"
        "cmpw $0, %[history]\n\t"
        "je 23f\n\t"
        "movw %%di, %%ax\n\t"
        "subw %[back], %%ax\n\t"
        "addw %[window_size], %%ax\n\t"
        "addw %%cx, %%ax\n\t"
        "cmpw %[window_end], %%ax\n\t"
        "ja 23f\n\t"
        "subw %%cx, %%ax\n"
        "12:\n\t"
        "addw %%cx, %%di\n\t"
        "cmpw %[window_end], %%di\n\t"
        "ja 24f\n\t"
        "subw %%cx, %%di\n\t"
        "xchgw %%ax, %%si\n\t"
        "rep movsb\n\t"
        "movw %%ax, %%si\n\t"
        "jmp 10b\n"
        // Handed back.
        "24:\n\t"
        "subw %%cx, %%di\n"
        "23:\n\t"
        "movw $1, %[copy_pending]\n\t"
        "jmp 31f\n"
        "30:\n\t"
        "movw $0, %[copy_pending]\n"
        "31:\n\t"
        "movb %%dh, %[dle_state]\n\t"
        "movb $0, %%dh\n\t"
        "movl %%ebx, %[bits]\n\t"
        "movw %%dx, %[count]\n\t"
        "movw %%si, %[in]\n\t"
        "movw %%di, %[out]\n\t"
        "movl %%ebp, %[set]"
        : [bits] "+m"(run.bits), [count] "+m"(run.count), [in] "+m"(run.in), [out] "+m"(run.out),
          [set] "+m"(run.set), [dle_state] "+m"(run.dle_state), [length] "+m"(run.length), [high] "+m"(run.high),
          [copy_pending] "=m"(run.copy_pending), [back] "=m"(run.back)
        : [in_limit] "m"(run.in_limit), [out_limit] "m"(run.out_limit), [window_start] "m"(run.window_start),
          [window_end] "m"(run.window_end), [history] "m"(run.history), [length_mask] "m"(run.length_mask),
          [distance_shift] "m"(run.distance_shift), [window_size] "i"(WINDOW_SIZE), [set_bytes] "i"(SET_BYTES),
          [dle] "i"(DLE), [sets] "i"(&follower_sets), [widths] "i"(WIDTHS.of)
        : "eax", "ebx", "ecx", "edx", "esi", "edi", "ebp", "memory", "cc");
}

uint8_t unreduce_from_chunk(uint8_t previous) {
    ByteSource& s = byte_source;
    OutputWindow& w = output_window;
    run.bits = bit_reader.bits;
    run.count = bit_reader.bit_count;
    uint8_t* const in = s.buffer + s.position;
    run.in = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(in));
    run.in_limit = static_cast<uint16_t>(run.in + s.buffered - CHUNK_ROOM + 1);
    uint8_t* const out = w.window + w.window_pos;
    run.out = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(out));
    run.window_start = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(w.window));
    run.window_end = static_cast<uint16_t>(run.window_start + WINDOW_SIZE);
    const int32_t left = entry_header.uncompressed_size - w.bytes_out;  // above 0
    run.out_limit = left < WINDOW_SIZE - w.window_pos ? static_cast<uint16_t>(run.out + left) : run.window_end;
    run.history = w.bytes_out >= WINDOW_SIZE;
    run.set = static_cast<uint32_t>(previous) * SET_BYTES;
    run.dle_state = state.dle_state;
    run.length = state.length;
    run.high = static_cast<uint16_t>((state.v >> (8 - state.reduce_factor)) << 8);
    run.length_mask = state.length_mask;
    run.distance_shift = static_cast<uint16_t>(8 - state.reduce_factor);
    run_coded_bytes();

    // The run's state back into the streams, as ChunkBits::store gives it back.
    const uint16_t taken = static_cast<uint16_t>(run.in - reinterpret_cast<uintptr_t>(in));
    if (taken != 0) {
        bit_reader.current_byte = in[taken - 1];
        s.position = static_cast<uint16_t>(s.position + taken);
        s.buffered = static_cast<uint16_t>(s.buffered - taken);
    }
    bit_reader.bits = run.count >= 32 ? run.bits : run.bits & ((1u << run.count) - 1);
    bit_reader.bit_count = run.count;
    const uint16_t produced = static_cast<uint16_t>(run.out - reinterpret_cast<uintptr_t>(out));
    w.bytes_out += produced;
    w.window_pos = static_cast<uint16_t>(w.window_pos + produced);
    state.dle_state = run.dle_state;
    state.length = run.length;
    // V itself is not kept: only its high part, which the copy needs.
    state.v = static_cast<uint16_t>((run.high >> 8) << (8 - state.reduce_factor));
    if (w.window_pos == WINDOW_SIZE) write_full_window();  // only ever after a coded byte
    if (run.copy_pending) copy_back(run.back, static_cast<uint16_t>(run.length + MIN_COPY_LENGTH));
    return static_cast<uint8_t>(run.set / SET_BYTES);
}

#else

constexpr uint16_t CHUNK_ROOM = ChunkBits::ROOM;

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
constexpr uint16_t COPY_STEP = 16;
static_assert(FARTHEST_BACK + COPY_STEP < WINDOW_SIZE, "a copy's overrun is never read back");

// The usual copy, from at least a step back and from the member's bytes in this pass of
// the window, in steps of 16 bytes, the last of which may overrun: no branch on the
// count's size. False, with nothing done, for any other copy.
UNSPOOL_HOT bool copy_by_steps(uint8_t* out, uint16_t back, uint16_t count, const uint8_t* window_end) {
    const uint8_t* const from = out - back;
    if (back < COPY_STEP || from < output_window.window || window_end - out < count + COPY_STEP - 1) return false;
    uint16_t done = 0;
    do {
        move_16(out + done, from + done);
        done = static_cast<uint16_t>(done + COPY_STEP);
    } while (done < count);
    return true;
}

// The coded bytes whose bits all lie in the fetched chunk, as the main loop decodes them,
// with the bit reader, the DLE machine and the place of the next byte in locals. A run
// stops before a coded byte at the window's end or the member's size; a copy it cannot
// make within the window (one that reaches before the member's first byte or across an
// end of the window) it hands to copy_back, and stops after it. Gives back the last
// coded byte.
uint8_t unreduce_from_chunk(uint8_t previous_byte) {
    OutputWindow& w = output_window;
    ChunkBits bits;
    uint8_t* const window_end = w.window + WINDOW_SIZE;
    uint8_t* const first = w.window + w.window_pos;
    const int32_t left = entry_header.uncompressed_size - w.bytes_out;  // above 0
    uint8_t* const out_end = left < window_end - first ? first + left : window_end;
    // A copy may go past the size, but neither past the window's end nor the signed count's top.
    const int32_t room = INT32_MAX - w.bytes_out;
    uint8_t* const copy_end = room < window_end - first ? first + room : window_end;
    const bool history = w.bytes_out >= WINDOW_SIZE;  // the window's older bytes are the member's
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
    bits.store();
    state.dle_state = dle_state;
    state.v = v;
    state.length = length;
    const uint16_t produced = static_cast<uint16_t>(out - first);
    w.bytes_out += produced;
    w.window_pos = static_cast<uint16_t>(w.window_pos + produced);
    if (w.window_pos == WINDOW_SIZE) write_full_window();  // only ever after a coded byte
    if (handed_back) copy_back(back, static_cast<uint16_t>(length + MIN_COPY_LENGTH));
    return static_cast<uint8_t>(previous);
}

#endif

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
        if (byte_source.buffered >= CHUNK_ROOM) {
            previous = unreduce_from_chunk(previous);
            continue;
        }
        // The last bytes of a chunk: a coded byte may need the next one fetched.
        const uint8_t c = next_coded_byte(previous);
        if (byte_source.input_exhausted) return;
        expand_byte(c);
        previous = c;
    }
}

}  // namespace unspool
