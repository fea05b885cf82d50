// The unshrink runs on DOS (unshrink_run.h, chunk_run.h), in assembly: DOSBox and the
// machines it stands for pay for every instruction, and the compiler's code spends about
// twice what a code needs, and for a partial clear about twice what an entry needs.
#include <cstdint>

#include "unspool/chunk_run.h"
#include "unspool/streams.h"
#include "unspool/unshrink_run.h"

namespace unspool::shrinking {

namespace {

// The byte of a prefix entry that holds FREE_MARK's bit, and the bit of EXTENDED_MARK.
constexpr uint16_t HIGH_BYTE = 1;
constexpr uint16_t EXTENDED_BIT = 7;
static_assert((FREE_MARK >> 8) << 8 == FREE_MARK && (1u << EXTENDED_BIT) == EXTENDED_MARK);
static_assert(ROOT_COUNT == CONTROL_CODE && FIRST_ENTRY == CONTROL_CODE + 1);

// The constants the assembly spells, as assembler symbols (an asm statement takes at
// most 30 operands). Each function that uses them sets them first.
inline void define_constants() {
    asm volatile(
        ".set US_ROOTS, %c[us_roots]\n\t"
        ".set US_CONTROL_CODE, %c[us_control_code]\n\t"
        ".set US_FIRST_ENTRY, %c[us_first_entry]\n\t"
        ".set US_TABLE_LIMIT, %c[us_table_limit]\n\t"
        ".set US_FREE_MARK, %c[us_free_mark]\n\t"
        ".set US_DANGLED_MARK, %c[us_dangled_mark]\n\t"
        ".set US_LINK_MASK, %c[us_link_mask]\n\t"
        ".set US_FREE_TO_DANGLED, %c[us_free_to_dangled]\n\t"
        ".set US_FREE_IN_HIGH_BYTE, %c[us_free_in_high_byte]\n\t"
        ".set US_HIGH_BYTE, %c[us_high_byte]\n\t"
        ".set US_ENTRY_BYTES, %c[us_entry_bytes]\n\t"
        ".set US_EXTENDED_MARK, %c[us_extended_mark]\n\t"
        ".set US_EXTENDED_BIT, %c[us_extended_bit]\n\t"
        ".set US_UNMARK, %c[us_unmark]\n\t"
        ".set US_NOT_KNOWN, %c[us_not_known]\n\t"
        ".set US_BYTE_SHIFT, %c[us_byte_shift]\n\t"
        ".set US_BIT_IN_BYTE, %c[us_bit_in_byte]"
        :
        : [us_roots] "i"(ROOT_COUNT), [us_control_code] "i"(CONTROL_CODE),
          [us_first_entry] "i"(FIRST_ENTRY), [us_table_limit] "i"(TABLE_LIMIT),
          [us_free_mark] "i"(FREE_MARK), [us_dangled_mark] "i"(DANGLED_MARK),
          [us_link_mask] "i"(LINK_MASK), [us_free_to_dangled] "i"(FREE_MARK | DANGLED_MARK),
          [us_free_in_high_byte] "i"(FREE_MARK >> 8), [us_high_byte] "i"(HIGH_BYTE),
          [us_entry_bytes] "i"(sizeof(uint16_t)), [us_extended_mark] "i"(EXTENDED_MARK),
          [us_extended_bit] "i"(EXTENDED_BIT), [us_unmark] "i"(static_cast<uint8_t>(~EXTENDED_MARK)),
          [us_not_known] "i"(0), [us_byte_shift] "i"(3), [us_bit_in_byte] "i"(7));
}

uint32_t address_32(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// The bits are read by position in the chunk (a dword load and a shift) instead of
// through the bit reader, which is put back afterwards as if it had delivered them: the
// bits of a partly used byte held, the last byte a code needed kept.
struct FastRun {
    uint32_t bit_pos;     // next bit, counted from the chunk's first byte
    uint32_t bit_limit;   // a code is read only below it (its dword lies in the chunk)
    uint32_t mask;        // (1 << code_width) - 1
    uint32_t width;       // code_width
    uint32_t out;         // where the next byte goes in the window
    uint32_t out_limit;   // how far the bytes produced may reach
    uint32_t out_last;    // out_limit - 1: the last byte they may take
};
FastRun fast;

}  // namespace

bool unshrink_run(int32_t left) {
    OutputWindow& w = output_window;
    const uint32_t chunk_end = static_cast<uint32_t>(byte_source.position) + byte_source.buffered;
    if (chunk_end < 4) return false;
    define_constants();
    ChunkRun chunk = load_chunk_run(w.bytes_out + left);
    fast.bit_pos = chunk_bit_position(chunk);
    fast.bit_limit = (chunk_end - 3) * 8;
    fast.width = state.code_width;
    fast.mask = (1u << state.code_width) - 1;
    // Strictly below the window's end, so that no write falls due in the run.
    uint8_t* const last_place = w.window + (WINDOW_SIZE - 1);
    fast.out = address_32(chunk.out);
    fast.out_limit = address_32(chunk.out_end < last_place ? chunk.out_end : last_place);
    fast.out_last = fast.out_limit - 1;
    const uint32_t start_pos = fast.bit_pos;
    asm volatile(
        // Registers: EBP the bit position; ESI where the next byte goes; EBX the code,
        // then its links; EDX the code as read; AL a string's first byte; EDI where a
        // string is written; ECX counts. Every operand is a static, so EBP and the
        // stack are free to use.
        "pushl %%ebp\n\t"
        "movl %[bit_pos], %%ebp\n\t"
        "movl %[out], %%esi\n\t"
        "jmp 10f\n"
        "29:\n\t"                                    // within reach of the JCXZ below
        "jmp 30f\n"
        "10:\n\t"
        "cmpl %[bit_limit], %%ebp\n\t"
        "jae 90f\n\t"
        "movl %%ebp, %%eax\n\t"
        "movl %%ebp, %%ecx\n\t"
        "shrl $US_BYTE_SHIFT, %%eax\n\t"
        "movl %c[chunk](%%eax), %%ebx\n\t"
        "andl $US_BIT_IN_BYTE, %%ecx\n\t"
        "shrl %%cl, %%ebx\n\t"
        "andl %[mask], %%ebx\n\t"
        "movl %%ebx, %%edx\n\t"
        "cmpl $US_CONTROL_CODE, %%ebx\n\t"
        "jb 50f\n\t"                                 // a literal
        "je 90f\n\t"                                 // a control code
        "movzbl %%fs:%c[length](%%ebx), %%ecx\n\t"
        "jcxz 29b\n\t"                               // free, or length not known
        // A string of known length (2 or more: an entry's): straight into the window,
        // last byte first.
        "leal -1(%%esi,%%ecx), %%edi\n\t"
        "cmpl %[out_last], %%edi\n\t"
        "ja 90f\n\t"
        "addl %[width], %%ebp\n\t"
        "leal 1(%%edi), %%esi\n\t"
        "std\n\t"
        "decl %%ecx\n"
        "11:\n\t"
        "movb %%fs:%c[suffix](%%ebx), %%al\n\t"
        "stosb %%al, %%es:(%%edi)\n\t"
        "movzwl %%fs:%c[prefix](,%%ebx,2), %%ebx\n\t"
        "addr32 loop 11b\n"
        "12:\n\t"
        "movb %%fs:%c[suffix](%%ebx), %%al\n\t"
        "stosb %%al, %%es:(%%edi)\n\t"
        "cld\n"
        // The new entry: the previous string and this one's first byte, at next_free;
        // then next_free follows the link that the free entry held, past any DANGLED.
        "60:\n\t"
        "movzwl %[next_free], %%ecx\n\t"
        "cmpw $US_TABLE_LIMIT, %%cx\n\t"
        "jae 80f\n\t"
        "movzwl %%fs:%c[prefix](,%%ecx,2), %%edi\n\t"
        "movzwl %[previous_code], %%ebx\n\t"
        "movw %%bx, %%fs:%c[prefix](,%%ecx,2)\n\t"
        "movb %%al, %%fs:%c[suffix](%%ecx)\n\t"
        "movzbl %%fs:%c[length](%%ebx), %%ebx\n\t"
        "movb %c[steps](%%ebx), %%bl\n\t"
        "movb %%bl, %%fs:%c[length](%%ecx)\n"
        "70:\n\t"
        "andw $US_LINK_MASK, %%di\n\t"
        "movzwl %%fs:%c[prefix](,%%edi,2), %%ecx\n\t"
        "testw $US_DANGLED_MARK, %%cx\n\t"
        "jz 71f\n\t"
        "testw $US_FREE_MARK, %%cx\n\t"
        "jnz 71f\n\t"
        "movl %%ecx, %%edi\n\t"                      // DANGLED: on along its link
        "jmp 70b\n"
        "71:\n\t"
        "movw %%di, %[next_free]\n"
        "80:\n\t"
        "movw %%dx, %[previous_code]\n\t"
        "movb %%al, %[previous_first]\n\t"
        "jmp 10b\n"
        // Not in the dictionary: when it is the entry about to be made, the previous
        // string (of known length) and its first byte again.
        "20:\n\t"
        "cmpw %[next_free], %%bx\n\t"
        "jne 90f\n\t"
        "movzwl %[previous_code], %%ebx\n\t"
        "movzbl %%fs:%c[length](%%ebx), %%ecx\n\t"
        "testl %%ecx, %%ecx\n\t"
        "jz 90f\n\t"
        "incl %%ecx\n\t"
        "leal (%%esi,%%ecx), %%edi\n\t"
        "cmpl %[out_limit], %%edi\n\t"
        "ja 90f\n\t"
        "addl %[width], %%ebp\n\t"
        "movl %%edi, %%esi\n\t"
        "movb %[previous_first], %%al\n\t"
        "movb %%al, -1(%%edi)\n\t"
        "subl $2, %%edi\n\t"
        "std\n\t"
        "subl $2, %%ecx\n\t"
        "jz 12b\n\t"
        "jmp 11b\n"
        // Length not known: down from the end of string_room while the links stay on
        // entries of the dictionary and the room lasts, then moved to the window.
        "30:\n\t"
        "testb $US_FREE_IN_HIGH_BYTE, %%fs:%c[prefix]+US_HIGH_BYTE(,%%ebx,2)\n\t"
        "jnz 20b\n\t"
        "movl %[room_last], %%edi\n\t"
        "std\n"
        "31:\n\t"
        "cmpl %[room_first], %%edi\n\t"
        "jb 40f\n\t"                                 // longer than the room: a loop
        "movb %%fs:%c[suffix](%%ebx), %%al\n\t"
        "stosb %%al, %%es:(%%edi)\n\t"
        "movzwl %%fs:%c[prefix](,%%ebx,2), %%ebx\n\t"
        "leal -US_FIRST_ENTRY(%%ebx), %%ecx\n\t"
        "cmpw $US_TABLE_LIMIT - US_FIRST_ENTRY, %%cx\n\t"
        "jbe 31b\n\t"
        "cmpw $US_CONTROL_CODE, %%bx\n\t"
        "ja 40f\n\t"                                 // a free entry, or DANGLED
        "cmpl %[room_first], %%edi\n\t"
        "jb 40f\n\t"
        "movb %%fs:%c[suffix](%%ebx), %%al\n\t"
        "stosb %%al, %%es:(%%edi)\n\t"
        "cld\n\t"
        "movl %[room_last], %%ecx\n\t"
        "subl %%edi, %%ecx\n\t"                      // its length
        "leal (%%esi,%%ecx), %%ebx\n\t"
        "cmpl %[out_limit], %%ebx\n\t"
        "ja 90f\n\t"
        "addl %[width], %%ebp\n\t"
        "xchgl %%esi, %%edi\n\t"
        "incl %%esi\n\t"
        "rep movsb (%%esi), %%es:(%%edi)\n\t"
        "movl %%edi, %%esi\n\t"
        "jmp 60b\n"
        "50:\n\t"                                    // a literal: one byte
        "cmpl %[out_limit], %%esi\n\t"
        "jae 90f\n\t"
        "addl %[width], %%ebp\n\t"
        "movb %%bl, %%al\n\t"
        "movb %%al, (%%esi)\n\t"
        "incl %%esi\n\t"
        "jmp 60b\n"
        "40:\n\t"
        "cld\n"
        "90:\n\t"
        "movl %%ebp, %[bit_pos]\n\t"
        "movl %%esi, %[out]\n\t"
        "popl %%ebp"
        : [bit_pos] "+m"(fast.bit_pos), [out] "+m"(fast.out), [next_free] "+m"(state.next_free),
          [previous_code] "+m"(state.previous_code), [previous_first] "+m"(state.previous_first)
        : [bit_limit] "m"(fast.bit_limit), [mask] "m"(fast.mask), [width] "m"(fast.width),
          [out_limit] "m"(fast.out_limit), [out_last] "m"(fast.out_last), [chunk] "i"(byte_source.buffer),
          [room_first] "i"(string_room), [room_last] "i"(string_room + STRING_LIMIT - 1),
          [prefix] "i"(&shrink_prefix), [suffix] "i"(&shrink_suffix),
          [length] "i"(&string_length), [steps] "i"(LENGTH_STEPS.after)
        : "eax", "ebx", "ecx", "edx", "esi", "edi", "cc", "memory");
    if (fast.bit_pos == start_pos) return false;
    set_chunk_bit_position(chunk, fast.bit_pos);
    chunk.out += fast.out - address_32(chunk.out);
    store_chunk_run(chunk);
    return true;
}

// Going down the range: eight to eleven instructions an entry.
bool clear_leaves_fast(uint16_t end, uint16_t& lowest_free) {
    define_constants();
    uint32_t count = end - FIRST_ENTRY;  // entries FIRST_ENTRY - 1 + count down to FIRST_ENTRY
    const uint32_t entries = count;
    uint32_t lowest_link = FREE_MARK | end;  // what a freed entry holds: FREE_MARK and the one above
    asm volatile(
        // Mark the parents in the range (and the roots: their marks are undone below).
        "1:\n\t"
        "movzwl %%fs:%c[prefix]+US_ENTRY_BYTES*US_ROOTS(,%%ecx,2), %%eax\n\t"
        "cmpw %w[end], %%ax\n\t"
        "jae 5f\n\t"
        "orb $US_EXTENDED_MARK, %%fs:%c[length](%%eax)\n\t"
        "addr32 loop 1b\n\t"
        "jmp 6f\n"
        // A parent at or above the range: if it is free, the link dangles.
        "5:\n\t"
        "cmpw $US_TABLE_LIMIT, %%ax\n\t"
        "ja 7f\n\t"
        "testb $US_FREE_IN_HIGH_BYTE, %%fs:%c[prefix]+US_HIGH_BYTE(,%%eax,2)\n\t"
        "jz 7f\n\t"
        "xorw $US_FREE_TO_DANGLED, %%fs:%c[prefix](,%%eax,2)\n"  // free and its link -> DANGLED and its link
        "7:\n\t"
        "addr32 loop 1b\n"
        // Free what is not marked; unmark the rest.
        "6:\n\t"
        "movl %[entries], %%ecx\n"
        "2:\n\t"
        "btrw $US_EXTENDED_BIT, %%fs:%c[length]+US_ROOTS(%%ecx)\n\t"
        "jnc 3f\n\t"
        "addr32 loop 2b\n\t"
        "jmp 8f\n"
        "3:\n\t"                                    // freed, and linked to the one above
        "movw %w[lowest], %%fs:%c[prefix]+US_ENTRY_BYTES*US_ROOTS(,%%ecx,2)\n\t"
        "movb $US_NOT_KNOWN, %%fs:%c[length]+US_ROOTS(%%ecx)\n\t"
        "leal US_FREE_MARK+US_ROOTS(%%ecx), %[lowest]\n\t"
        "addr32 loop 2b\n"
        "8:\n\t"
        "movl $US_FIRST_ENTRY, %%ecx\n"
        "9:\n\t"
        "andb $US_UNMARK, %%fs:%c[length]-1(%%ecx)\n\t"
        "addr32 loop 9b"
        : "+c"(count), [lowest] "+r"(lowest_link)
        : [end] "r"(static_cast<uint32_t>(end)), [entries] "m"(entries), [prefix] "i"(&shrink_prefix),
          [length] "i"(&string_length)
        : "eax", "cc", "memory");
    lowest_free = static_cast<uint16_t>(lowest_link & LINK_MASK);
    return true;
}

// The run finds every string along its links; it keeps no positions.
void note_dictionary_started() {}
void note_entry_made(uint16_t) {}

}  // namespace unspool::shrinking
