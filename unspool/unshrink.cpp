// Format notes.
//
// Codes start 9 bits wide. Code 256 is a control code; the sub-code after it, read at
// the same width, is 1 (widen by one bit) or 2 (partial clear: free every leaf entry);
// any other sub-code is consumed without effect. Every code that is not in the
// dictionary, not only the next one to be defined, is the KwKwK case: the previous
// string plus its own first byte. The first code is taken as a literal whatever its
// value. New entries go to the lowest free code, so entries freed by a partial clear are
// reused lowest first.
//
// The member ends where its declared size is reached, mid-string if need be: a damaged
// or hostile stream could otherwise go on producing for as long as its codes last.
//
// Damaged data can widen codes past 13 bits, link an entry to a free entry (a partial
// clear that frees a parent, or an entry defined from a code that was just freed), or
// make prefix links that loop. Valid data never does; such a member simply ends here,
// with the bytes produced so far.
#include "unspool/unshrink.h"

#include "platform/far_table.h"
#include "unspool/entry_header.h"
#include "unspool/streams.h"

namespace unspool {

namespace {

constexpr uint16_t TABLE_SIZE = 8193;       // codes 0 to 8192
constexpr uint16_t TABLE_LIMIT = 8192;      // no entry is placed at or above it
constexpr uint16_t FREE_CODE = 0xFFFF;      // prefix of an entry not in use
constexpr uint16_t DANGLED = 0x7FFF;        // an entry a partial clear found free and extended
constexpr uint16_t CONTROL_CODE = 256;
constexpr uint16_t FIRST_ENTRY = 257;
constexpr uint16_t SUB_CODE_WIDEN = 1;
constexpr uint16_t SUB_CODE_PARTIAL_CLEAR = 2;
constexpr uint16_t FIRST_CODE_WIDTH = 9;
constexpr uint16_t LAST_CODE_WIDTH = 13;
// The longest string a member may produce at once: a chain through the whole table and
// the one byte of an undefined code. Valid data stays far below it; a longer chain loops.
constexpr uint16_t STRING_LIMIT = 8193;

static_assert((1u << LAST_CODE_WIDTH) <= TABLE_SIZE, "every 13-bit code indexes the table");

// The dictionary: for each code, the code of the string it extends and its last byte.
FAR_TABLE FarTable<uint16_t, TABLE_SIZE> shrink_prefix;
FAR_TABLE FarTable<uint8_t, TABLE_SIZE> shrink_suffix;
// Entries a partial clear has found extended; all 0 outside partial_clear.
FAR_TABLE FarTable<uint8_t, TABLE_SIZE> extended;

struct ShrinkState {
    uint16_t code_width;      // bits per code
    uint16_t next_free;       // where the next entry goes; TABLE_LIMIT when full
    uint16_t previous_code;   // the code decoded last (control pairs do not change it)
    uint8_t previous_first;   // the first byte of that string
};
ShrinkState state;

void advance_next_free() {
    uint16_t code = state.next_free;
    while (code < TABLE_LIMIT && shrink_prefix.get(code) != FREE_CODE) ++code;
    state.next_free = code;
}

// Frees every entry below next_free that no entry below next_free extends. An entry that
// is free but extended (a link that dangles) becomes DANGLED: no longer free, and naming
// no parent.
void partial_clear() {
    const uint16_t end = state.next_free;
    if (end <= FIRST_ENTRY) return;  // nothing to examine, and next_free stays
#if defined(MORVA_DOS)
    // The same two passes in assembly, going down the range: about eleven instructions
    // an entry where the compiler's code takes twenty.
    uint32_t count = end - FIRST_ENTRY;  // entries FIRST_ENTRY - 1 + count down to FIRST_ENTRY
    const uint32_t entries = count;
    uint32_t lowest_free = end;
    asm volatile(
        // Mark the parents in the range (and the roots: their marks are undone below).
        "1:\n\t"
        "movzwl %%fs:%c[prefix]+2*256(,%%ecx,2), %%eax\n\t"
        "cmpw %w[end], %%ax\n\t"
        "jae 5f\n\t"
        "movb $1, %%fs:%c[extended](%%eax)\n\t"
        "addr32 loop 1b\n\t"
        "jmp 6f\n"
        // A parent at or above the range: if it is free, the link dangles.
        "5:\n\t"
        "cmpw $8192, %%ax\n\t"
        "ja 7f\n\t"
        "cmpw $0xFFFF, %%fs:%c[prefix](,%%eax,2)\n\t"
        "jne 7f\n\t"
        "movw $0x7FFF, %%fs:%c[prefix](,%%eax,2)\n"
        "7:\n\t"
        "addr32 loop 1b\n"
        // Free what is not marked; unmark the rest, keeping an extended free entry.
        "6:\n\t"
        "movl %[entries], %%ecx\n"
        "2:\n\t"
        "cmpb $0, %%fs:%c[extended]+256(%%ecx)\n\t"
        "je 3f\n\t"
        "movb $0, %%fs:%c[extended]+256(%%ecx)\n\t"
        "cmpw $0xFFFF, %%fs:%c[prefix]+2*256(,%%ecx,2)\n\t"
        "jne 4f\n\t"
        "movw $0x7FFF, %%fs:%c[prefix]+2*256(,%%ecx,2)\n"
        "4:\n\t"
        "addr32 loop 2b\n\t"
        "jmp 8f\n"
        "3:\n\t"
        "movw $0xFFFF, %%fs:%c[prefix]+2*256(,%%ecx,2)\n\t"
        "leal 256(%%ecx), %[lowest]\n\t"
        "addr32 loop 2b\n"
        "8:"
        : "+c"(count), [lowest] "+r"(lowest_free)
        : [end] "r"(static_cast<uint32_t>(end)), [entries] "m"(entries), [prefix] "i"(&shrink_prefix),
          [extended] "i"(&extended)
        : "eax", "cc", "memory");
    for (uint16_t code = 0; code < FIRST_ENTRY; ++code) extended.set(code, 0);
#else
    // Which entries of the range are extended by one of the range.
    for (uint16_t code = FIRST_ENTRY; code < end; ++code) {
        const uint16_t parent = shrink_prefix.get(code);
        if (parent < FIRST_ENTRY || parent > TABLE_LIMIT) continue;  // a root, free, or DANGLED
        if (parent < end) {
            extended.set(parent, 1);
        } else if (shrink_prefix.get(parent) == FREE_CODE) {
            shrink_prefix.set(parent, DANGLED);
        }
    }
    uint16_t lowest_free = end;
    for (uint16_t code = FIRST_ENTRY; code < end; ++code) {
        if (extended.get(code)) {
            extended.set(code, 0);
            if (shrink_prefix.get(code) == FREE_CODE) shrink_prefix.set(code, DANGLED);
        } else {
            shrink_prefix.set(code, FREE_CODE);
            if (lowest_free == end) lowest_free = code;
        }
    }
#endif
    state.next_free = static_cast<uint16_t>(lowest_free);
    advance_next_free();
}

void start_dictionary() {
    state.code_width = FIRST_CODE_WIDTH;
    state.next_free = FIRST_ENTRY;
    shrink_prefix.fill(FREE_CODE);
    for (uint16_t code = 0; code < 256; ++code) {
        shrink_prefix.set(code, 0);
        shrink_suffix.set(code, static_cast<uint8_t>(code));
    }
}

// Where a string is rebuilt, last byte first from the end, before it goes to the window
// in one move.
uint8_t string_room[STRING_LIMIT];

// Rebuilds the string of `code` (its links followed down to a literal root) so that it
// ends just before `end`, and gives its start. Nothing when the links lead out of the
// dictionary or the chain does not fit in string_room (it loops).
uint8_t* rebuild_string(uint16_t code, uint8_t* end) {
    uint8_t* at = end;
    // One test for "an entry of the dictionary": from FIRST_ENTRY to TABLE_LIMIT.
    while (static_cast<uint16_t>(code - FIRST_ENTRY) <= TABLE_LIMIT - FIRST_ENTRY) {
        if (at == string_room) return nullptr;
        *--at = shrink_suffix.get(code);
        code = shrink_prefix.get(code);
    }
    if (code > TABLE_LIMIT) return nullptr;  // a free entry, or one DANGLED
    if (at == string_room) return nullptr;
    *--at = shrink_suffix.get(code);
    return at;
}

void add_entry(uint8_t first_byte) {
    if (state.next_free >= TABLE_LIMIT) return;
    shrink_prefix.set(state.next_free, state.previous_code);
    shrink_suffix.set(state.next_free, first_byte);
    advance_next_free();
}

#if defined(MORVA_DOS)
// The run of ordinary codes, in assembly: DOSBox and the machines it stands for pay for
// every instruction, and the compiler's code spends about twice what a code needs.
//
// It decodes codes while the fetched chunk holds the next one's bits whole, and leaves
// the first code that needs more to the C++ loop, unread: a control code, a code not in
// the dictionary, a chain that leads out of it or loops, a string that would fill the
// window or pass `left`, and whatever needs a fetch. The C++ loop then decides that code
// as it decides every other.
//
// The bits are read by position in the chunk (a dword load and a shift) instead of
// through the bit reader, which is put back afterwards as if it had delivered them: the
// bits of a partly used byte held, the last byte a code needed kept.
struct FastRun {
    uint32_t bit_pos;     // next bit, counted from the chunk's first byte
    uint32_t bit_limit;   // a code is read only below it (its dword lies in the chunk)
    uint32_t mask;        // (1 << code_width) - 1
    uint32_t width;       // code_width
    uint32_t room;        // bytes it may produce
    uint32_t produced;    // bytes it produced
};
FastRun fast;

void decode_ordinary_codes(int32_t left) {
    BitReader& r = bit_reader;
    ByteSource& s = byte_source;
    OutputWindow& w = output_window;
    const uint32_t chunk_end = static_cast<uint32_t>(s.position) + s.buffered;
    if (chunk_end < 4) return;
    fast.bit_pos = static_cast<uint32_t>(s.position) * 8 - r.bit_count;
    fast.bit_limit = (chunk_end - 3) * 8;
    fast.width = state.code_width;
    fast.mask = (1u << state.code_width) - 1;
    // Strictly below the window's end, so that no write falls due in the run.
    const uint16_t before_end = static_cast<uint16_t>(WINDOW_SIZE - 1 - w.window_pos);
    fast.room = left < before_end ? static_cast<uint32_t>(left) : before_end;
    fast.produced = 0;
    const uint32_t start_pos = fast.bit_pos;
    asm volatile(
        // Registers: EBX the code, then its links; EDX the code as read; AL a string's
        // first byte; EDI where bytes go; ECX counts.
        "0:\n\t"
        "movl %[bit_pos], %%eax\n\t"
        "cmpl %[bit_limit], %%eax\n\t"
        "jae 9f\n\t"
        "cmpl $0, %[room]\n\t"
        "je 9f\n\t"
        "movl %%eax, %%ecx\n\t"
        "shrl $3, %%eax\n\t"
        "movl %c[chunk](%%eax), %%ebx\n\t"
        "andl $7, %%ecx\n\t"
        "shrl %%cl, %%ebx\n\t"
        "andl %[mask], %%ebx\n\t"
        "movl %%ebx, %%edx\n\t"
        "cmpl $256, %%ebx\n\t"
        "jb 5f\n\t"                                  // a literal
        "je 9f\n\t"                                  // a control code
        "cmpw $0xFFFF, %%fs:%c[prefix](,%%ebx,2)\n\t"
        "je 9f\n\t"                                  // not in the dictionary
        // The string, last byte first, down from the end of string_room, while the links
        // stay on entries of the dictionary and the room lasts.
        "movl %[room_last], %%edi\n\t"
        "movl $%c[room_size] - 1, %%ecx\n\t"
        "std\n"
        "1:\n\t"
        "movb %%fs:%c[suffix](%%ebx), %%al\n\t"
        "stosb %%al, %%es:(%%edi)\n\t"
        "movzwl %%fs:%c[prefix](,%%ebx,2), %%ebx\n\t"
        "leal -257(%%ebx), %%esi\n\t"
        "cmpw $8192 - 257, %%si\n\t"
        "ja 2f\n\t"
        "addr32 loop 1b\n\t"
        "jmp 3f\n"                                    // longer than the room: a loop
        "2:\n\t"
        "cmpw $256, %%bx\n\t"
        "ja 3f\n\t"                                  // a free entry, or DANGLED
        "movb %%fs:%c[suffix](%%ebx), %%al\n\t"
        "stosb %%al, %%es:(%%edi)\n\t"
        "cld\n\t"
        "movl %[room_last], %%ecx\n\t"
        "subl %%edi, %%ecx\n\t"                      // its length
        "cmpl %[room], %%ecx\n\t"
        "ja 9f\n\t"
        "movl %[width], %%ebx\n\t"
        "addl %%ebx, %[bit_pos]\n\t"
        "subl %%ecx, %[room]\n\t"
        "addl %%ecx, %[produced]\n\t"
        "leal 1(%%edi), %%esi\n\t"
        "movzwl %[window_pos], %%edi\n\t"
        "addw %%cx, %[window_pos]\n\t"
        "addl %[window], %%edi\n\t"
        "rep movsb (%%esi), %%es:(%%edi)\n\t"
        "jmp 6f\n"
        "5:\n\t"                                     // a literal: one byte
        "movl %[width], %%ecx\n\t"
        "addl %%ecx, %[bit_pos]\n\t"
        "movb %%bl, %%al\n\t"
        "movzwl %[window_pos], %%edi\n\t"
        "movb %%al, %c[window](%%edi)\n\t"
        "incw %[window_pos]\n\t"
        "decl %[room]\n\t"
        "incl %[produced]\n"
        // The new entry: the previous string and this one's first byte, at next_free;
        // then next_free moves to the next free entry (entry 8192 is never in use, so
        // the search ends there at the latest).
        "6:\n\t"
        "movzwl %[next_free], %%ecx\n\t"
        "cmpw $8192, %%cx\n\t"
        "jae 8f\n\t"
        "movw %[previous_code], %%si\n\t"
        "movw %%si, %%fs:%c[prefix](,%%ecx,2)\n\t"
        "movb %%al, %%fs:%c[suffix](%%ecx)\n"
        "7:\n\t"
        "incl %%ecx\n\t"
        "cmpw $0xFFFF, %%fs:%c[prefix](,%%ecx,2)\n\t"
        "jne 7b\n\t"
        "movw %%cx, %[next_free]\n"
        "8:\n\t"
        "movw %%dx, %[previous_code]\n\t"
        "movb %%al, %[previous_first]\n\t"
        "jmp 0b\n"
        "3:\n\t"
        "cld\n"
        "9:"
        : [bit_pos] "+m"(fast.bit_pos), [room] "+m"(fast.room), [produced] "+m"(fast.produced),
          [window_pos] "+m"(w.window_pos), [next_free] "+m"(state.next_free),
          [previous_code] "+m"(state.previous_code), [previous_first] "+m"(state.previous_first)
        : [bit_limit] "m"(fast.bit_limit), [mask] "m"(fast.mask), [width] "m"(fast.width),
          [chunk] "i"(byte_source.buffer), [window] "i"(output_window.window), [room_last] "i"(string_room + STRING_LIMIT - 1), [room_size] "i"(STRING_LIMIT),
          [prefix] "i"(&shrink_prefix), [suffix] "i"(&shrink_suffix)
        : "eax", "ebx", "ecx", "edx", "esi", "edi", "cc", "memory");
    if (fast.bit_pos == start_pos) return;
    w.bytes_out += static_cast<int32_t>(fast.produced);
    // The bit reader as if it had delivered those bits: it holds what is left of the
    // last byte read from, and keeps that byte.
    const uint16_t position = static_cast<uint16_t>((fast.bit_pos + 7) >> 3);
    const uint16_t held = static_cast<uint16_t>(position * 8 - fast.bit_pos);
    r.current_byte = s.buffer[position - 1];
    r.bits = held ? static_cast<uint32_t>(r.current_byte) >> (8 - held) : 0;
    r.bit_count = held;
    s.buffered = static_cast<uint16_t>(chunk_end - position);
    s.position = position;
}
#endif

}  // namespace

void unshrink() {
    const int32_t declared = entry_header.uncompressed_size;
    start_dictionary();
    if (declared <= 0) return;
    const uint16_t first_code = read_bits(FIRST_CODE_WIDTH);
    if (byte_source.input_exhausted) return;
    put_byte(static_cast<uint8_t>(first_code));
    state.previous_code = first_code;
    state.previous_first = static_cast<uint8_t>(first_code);

    for (;;) {
        if (byte_source.input_exhausted) return;
        int32_t left = declared - output_window.bytes_out;
        if (left <= 0) return;
#if defined(MORVA_DOS)
        decode_ordinary_codes(left);
        left = declared - output_window.bytes_out;
        if (left <= 0) return;
#endif
        uint16_t code = read_bits(state.code_width);
        if (byte_source.input_exhausted) return;
        while (code == CONTROL_CODE) {
            const uint16_t sub_code = read_bits(state.code_width);
            if (sub_code == SUB_CODE_WIDEN) {
                if (state.code_width == LAST_CODE_WIDTH) return;
                ++state.code_width;
            } else if (sub_code == SUB_CODE_PARTIAL_CLEAR) {
                partial_clear();
            }
            code = read_bits(state.code_width);
            if (byte_source.input_exhausted) return;
        }

        const uint16_t incoming = code;
        // Not in the dictionary yet: the previous string and its own first byte.
        uint8_t* end = string_room + STRING_LIMIT;
        if (shrink_prefix.get(code) == FREE_CODE) {
            *--end = state.previous_first;
            code = state.previous_code;
        }
        const uint8_t* string = rebuild_string(code, end);
        if (string == nullptr) return;
        const uint8_t first_byte = *string;
        const uint16_t length = static_cast<uint16_t>(string_room + STRING_LIMIT - string);
        put_bytes(string, left < length ? static_cast<uint16_t>(left) : length);
        add_entry(first_byte);
        state.previous_code = incoming;
        state.previous_first = first_byte;
    }
}

}  // namespace unspool
