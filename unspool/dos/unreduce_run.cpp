// The unreduce run on DOS (chunk_run.h), in assembly: the compiler's 16-bit code takes
// about twice the instructions. It decodes the coded bytes whose bits all lie in the
// fetched chunk and runs the DLE machine on them, and hands back only the copies that
// reach before the member's first byte or across an end of the window, which copy_back
// makes.
#include <cstddef>
#include <cstdint>

#include "unspool/chunk_run.h"
#include "unspool/dos/asm_chunk.h"
#include "unspool/entry_header.h"
#include "unspool/streams.h"
#include "unspool/unreduce_run.h"

namespace unspool::reducing {

namespace {

// The run's frame, as the assembly reads and writes it: addresses are offsets in the
// data segment.
struct AsmFrame {
    // Taken and given back.
    uint32_t bits;       // as ChunkRun keeps them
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
AsmFrame run;

// The bytes a coded byte of the run may read: at most one refill, which loads 4.
constexpr uint16_t CHUNK_ROOM = 4;
// The bit reader in EBX: refilled with four bytes, of which as many whole ones are
// counted as fit below 32 bits, so that at least 24 are held afterwards.
constexpr uint16_t REGISTER_BITS = 32;
constexpr uint16_t BYTE_BITS = 8;
constexpr uint16_t BYTE_SHIFT = 3;
constexpr uint16_t HELD_AFTER_REFILL = 24;
static_assert(HELD_AFTER_REFILL == REGISTER_BITS - BYTE_BITS && (1u << BYTE_SHIFT) == BYTE_BITS);
static_assert(DLE_PLAIN == 0, "the DLE state is given back with DH cleared");

void run_coded_bytes() {
    // The constants the run spells, as assembler symbols (an asm statement takes at
    // most 30 operands, and the run's own take most of them).
    asm volatile(
        ".set UR_REFILL_BELOW, %c[refill_below]\n\t"
        ".set UR_REGISTER_TOP, %c[register_top]\n\t"
        ".set UR_BYTE_SHIFT, %c[byte_shift]\n\t"
        ".set UR_BYTE_BITS, %c[byte_bits]\n\t"
        ".set UR_HELD_AFTER_REFILL, %c[held_after_refill]\n\t"
        ".set UR_DLE_PLAIN, %c[dle_plain]\n\t"
        ".set UR_DLE_SEEN, %c[dle_seen]\n\t"
        ".set UR_DLE_LENGTH_EXTRA, %c[dle_length_extra]\n\t"
        ".set UR_DLE_DISTANCE, %c[dle_distance]\n\t"
        ".set UR_MIN_COPY, %c[min_copy]\n\t"
        ".set UR_PENDING, %c[pending]\n\t"
        ".set UR_NONE_PENDING, %c[none_pending]\n\t"
        ".set UR_NO_HISTORY, %c[no_history]\n\t"
        ".set UR_FLAG_BITS, %c[flag_bits]\n\t"
        ".set UR_ZERO, %c[zero]"
        :
        : [refill_below] "i"(PLAIN_BYTE_BITS - 1), [register_top] "i"(REGISTER_BITS - 1),
          [byte_shift] "i"(BYTE_SHIFT), [byte_bits] "i"(BYTE_BITS),
          [held_after_refill] "i"(HELD_AFTER_REFILL), [dle_plain] "i"(DLE_PLAIN), [dle_seen] "i"(DLE_SEEN),
          [dle_length_extra] "i"(DLE_LENGTH_EXTRA), [dle_distance] "i"(DLE_DISTANCE),
          [min_copy] "i"(MIN_COPY_LENGTH), [pending] "i"(1), [none_pending] "i"(0), [no_history] "i"(0),
          [flag_bits] "i"(1), [zero] "i"(0));
    asm volatile(
        "movl %[bits], %%ebx\n\t"
        "movzwl %[count], %%edx\n\t"
        "movb %[dle_state], %%dh\n\t"
        "movw %[in], %%si\n\t"
        "movw %[out], %%di\n\t"
        "movl %[set], %%ebp\n"
        // A coded byte: at most 9 bits; 4 bytes loaded at a time when fewer are held.
        "1:\n\t"
        "cmpb $UR_REFILL_BELOW, %%dl\n\t"
        "ja 2f\n\t"
        "movl (%%si), %%eax\n\t"
        "movb %%dl, %%cl\n\t"
        "shll %%cl, %%eax\n\t"
        "orl %%eax, %%ebx\n\t"
        "movzbw %%dl, %%cx\n\t"
        "xorb $UR_REGISTER_TOP, %%cl\n\t"
        "shrb $UR_BYTE_SHIFT, %%cl\n\t"
        "addw %%cx, %%si\n\t"
        "orb $UR_HELD_AFTER_REFILL, %%dl\n"
        "2:\n\t"
        "movzbl %%fs:%c[sets](%%ebp), %%eax\n\t"
        "testb %%al, %%al\n\t"
        "jz 3f\n\t"
        "shrl $UR_FLAG_BITS, %%ebx\n\t"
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
        "shrl $UR_BYTE_BITS, %%ebx\n\t"
        "subb $UR_BYTE_BITS, %%dl\n"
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
        "movb $UR_DLE_SEEN, %%dh\n\t"
        "jmp 10b\n"
        "5:\n\t"
        "cmpb $UR_DLE_SEEN, %%dh\n\t"
        "jne 7f\n\t"
        // After a DLE: 0 is a literal DLE; anything else gives the length and the
        // distance's high part.
        "testb %%al, %%al\n\t"
        "jnz 11f\n\t"
        "movb %[dle], %%al\n\t"
        "stosb\n\t"
        "movb $UR_DLE_PLAIN, %%dh\n\t"
        "jmp 10b\n"
        "11:\n\t"
        "movzbw %%al, %%ax\n\t"
        "movw %%ax, %%cx\n\t"
        "andw %[length_mask], %%cx\n\t"
        "movw %%cx, %[length]\n\t"
        "movb %[distance_shift], %%cl\n\t"
        "shrb %%cl, %%al\n\t"
        "movb %%al, %%ah\n\t"
        "movb $UR_ZERO, %%al\n\t"
        "movw %%ax, %[high]\n\t"
        "movb $UR_DLE_DISTANCE, %%dh\n\t"
        "movw %[length], %%ax\n\t"
        "cmpw %[length_mask], %%ax\n\t"
        "jne 10b\n\t"
        "movb $UR_DLE_LENGTH_EXTRA, %%dh\n\t"
        "jmp 10b\n"
        "7:\n\t"
        "movzbw %%al, %%ax\n\t"
        "cmpb $UR_DLE_LENGTH_EXTRA, %%dh\n\t"
        "jne 8f\n\t"
        "addw %%ax, %[length]\n\t"
        "movb $UR_DLE_DISTANCE, %%dh\n\t"
        "jmp 10b\n"
        // The distance byte: copy length + 3 bytes from high + byte + 1 back.
        "8:\n\t"
        "movb $UR_DLE_PLAIN, %%dh\n\t"
        "addw %[high], %%ax\n\t"
        "incw %%ax\n\t"
        "movw %%ax, %[back]\n\t"
        "movw %[length], %%cx\n\t"
        "addw $UR_MIN_COPY, %%cx\n\t"
        "movw %%di, %%ax\n\t"
        "subw %[window_start], %%ax\n\t"
        "cmpw %[back], %%ax\n\t"
        "jb 9f\n\t"
        "movw %%di, %%ax\n\t"
        "subw %[back], %%ax\n\t"
        "jmp 12f\n"
        // Behind the window's start: the same bytes at its far end, when it has them.
        "9:\n\t"
        "cmpw $UR_NO_HISTORY, %[history]\n\t"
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
        "movw $UR_PENDING, %[copy_pending]\n\t"
        "jmp 31f\n"
        "30:\n\t"
        "movw $UR_NONE_PENDING, %[copy_pending]\n"
        "31:\n\t"
        "movb %%dh, %[dle_state]\n\t"
        "movb $UR_ZERO, %%dh\n\t"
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

}  // namespace

const uint16_t UNREDUCE_RUN_ROOM = CHUNK_ROOM;

bool unreduce_run(uint8_t& previous, PendingCopy& copy) {
    ChunkRun chunk = load_chunk_run(entry_header.uncompressed_size);
    take_chunk(run, chunk, CHUNK_ROOM);
    run.set = static_cast<uint32_t>(previous) * SET_BYTES;
    run.dle_state = state.dle_state;
    run.length = state.length;
    run.high = static_cast<uint16_t>((state.v >> (8 - state.reduce_factor)) << 8);
    run.length_mask = state.length_mask;
    run.distance_shift = static_cast<uint16_t>(8 - state.reduce_factor);
    run_coded_bytes();

    // The run has decoded a coded byte at least: it starts on one without a test.
    give_back_chunk(run, chunk);
    state.dle_state = run.dle_state;
    state.length = run.length;
    // V itself is not kept: only its high part, which the copy needs.
    state.v = static_cast<uint16_t>((run.high >> 8) << (8 - state.reduce_factor));
    previous = static_cast<uint8_t>(run.set / SET_BYTES);
    if (run.copy_pending) copy = PendingCopy{run.back, static_cast<uint16_t>(run.length + MIN_COPY_LENGTH)};
    store_chunk_run(chunk);
    return true;
}

// The run reads the sets as they are.
void note_follower_set(uint16_t, uint16_t) {}

}  // namespace unspool::reducing
