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
#include "unspool/chunk_run.h"
#include "unspool/entry_header.h"
#include "unspool/streams.h"

namespace unspool {

namespace {

constexpr uint16_t TABLE_SIZE = 8193;       // codes 0 to 8192
constexpr uint16_t TABLE_LIMIT = 8192;      // no entry is placed at or above it
// What the prefix of an entry not in use holds: FREE_MARK and the next entry above it
// that is not in use either (entry 8192 links to itself), so that the next free entry is
// found in one step. DANGLED_MARK and such a link: an entry a partial clear found free
// and extended; it names no parent and is not reused, but stays on the way of the
// links. Entries in use hold their parent, below 8192.
constexpr uint16_t FREE_MARK = 0x8000;
constexpr uint16_t DANGLED_MARK = 0x4000;
constexpr uint16_t LINK_MASK = 0x3FFF;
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
// For each code, the length of its string where the links are known to give it whole
// (every entry on the way in use, down to a root), 1 to LONGEST_KNOWN; else 0. Such a
// string is written straight into the window with no checks on the way. During
// partial_clear on DOS bit 7 marks an entry that the range extends.
FAR_TABLE FarTable<uint8_t, TABLE_SIZE> string_length;
constexpr uint8_t LONGEST_KNOWN = 127;

// The length kept for an entry whose parent's string has the given length.
struct LengthSteps {
    uint8_t after[256];
};
constexpr LengthSteps make_length_steps() {
    LengthSteps steps{};
    for (int n = 1; n < LONGEST_KNOWN; ++n) steps.after[n] = static_cast<uint8_t>(n + 1);
    return steps;
}
constexpr LengthSteps LENGTH_STEPS = make_length_steps();

struct ShrinkState {
    uint16_t code_width;      // bits per code
    uint16_t next_free;       // where the next entry goes; TABLE_LIMIT when full
    uint16_t previous_code;   // the code decoded last (control pairs do not change it)
    uint8_t previous_first;   // the first byte of that string
    uint16_t in_use_end;      // every entry in use lies below it, or below next_free
#if !defined(MORVA_DOS)
    uint32_t previous_start;  // the output position (the member's bytes_out) of that string
#endif
};
ShrinkState state;

#if !defined(MORVA_DOS)
// For each code whose length is known, an output position at which its string was
// produced whole: where the run of ordinary codes produced it last, or, for a new entry,
// where the previous string began (a new entry's string is the previous string followed
// by the first byte of the one after it, and those two are produced one after the other).
// It holds for as long as the length stays known (the strings of such entries do not
// change: a length is set again only when its entry is made again, with its position)
// and the window still holds those bytes, which the run checks before it copies from
// there.
//
// A root's string is its byte, which lies wherever that root was produced last; until it
// has been, in this member, its position is one that the window never holds.
uint32_t string_start[TABLE_SIZE];
constexpr uint32_t NOT_PRODUCED = 0x80000000u;  // above every output position, however far back
#endif

bool is_free(uint16_t prefix) { return (prefix & FREE_MARK) != 0; }
bool is_dangled(uint16_t prefix) { return (prefix & (FREE_MARK | DANGLED_MARK)) == DANGLED_MARK; }

// Only the roots' strings are known.
void forget_lengths() {
    string_length.fill(0);
    for (uint16_t code = 0; code < 256; ++code) string_length.set(code, 1);
}

// next_free := the first entry from `code` along the links that is free (DANGLED
// entries are passed over).
void settle_next_free(uint16_t code) {
    for (uint16_t prefix = shrink_prefix.get(code); is_dangled(prefix); prefix = shrink_prefix.get(code))
        code = prefix & LINK_MASK;
    state.next_free = code;
}

// True when an entry at or above `end` is in use.
bool in_use_from(uint16_t end) {
    for (uint16_t code = end; code < state.in_use_end; ++code)
        if (shrink_prefix.get(code) < TABLE_LIMIT) return true;
    return false;
}

// Frees every entry below next_free that no entry below next_free extends. An entry that
// is free but extended (a link that dangles) becomes DANGLED: no longer free, and naming
// no parent. The range holds no free entry (next_free is the lowest), so every entry of
// it either is freed or stays as it was.
//
// A kept entry keeps its parent, so the strings of the range stay whole, unless an entry
// in use at or above next_free, which the clear does not look at, lies on the way: then
// no length is known any more.
void partial_clear() {
    const uint16_t end = state.next_free;
    if (end <= FIRST_ENTRY) return;  // nothing to examine, and next_free stays
    const bool above_in_use = in_use_from(end);
#if defined(MORVA_DOS)
    // The two passes in assembly, going down the range: eight to eleven instructions an
    // entry where the compiler's code takes twenty.
    uint32_t count = end - FIRST_ENTRY;  // entries FIRST_ENTRY - 1 + count down to FIRST_ENTRY
    const uint32_t entries = count;
    uint32_t lowest_link = FREE_MARK | end;  // what a freed entry holds: FREE_MARK and the one above
    asm volatile(
        // Mark the parents in the range (and the roots: their marks are undone below).
        "1:\n\t"
        "movzwl %%fs:%c[prefix]+2*256(,%%ecx,2), %%eax\n\t"
        "cmpw %w[end], %%ax\n\t"
        "jae 5f\n\t"
        "orb $0x80, %%fs:%c[length](%%eax)\n\t"
        "addr32 loop 1b\n\t"
        "jmp 6f\n"
        // A parent at or above the range: if it is free, the link dangles.
        "5:\n\t"
        "cmpw $8192, %%ax\n\t"
        "ja 7f\n\t"
        "testb $0x80, %%fs:%c[prefix]+1(,%%eax,2)\n\t"
        "jz 7f\n\t"
        "xorw $0xC000, %%fs:%c[prefix](,%%eax,2)\n"  // free and its link -> DANGLED and its link
        "7:\n\t"
        "addr32 loop 1b\n"
        // Free what is not marked; unmark the rest.
        "6:\n\t"
        "movl %[entries], %%ecx\n"
        "2:\n\t"
        "btrw $7, %%fs:%c[length]+256(%%ecx)\n\t"
        "jnc 3f\n\t"
        "addr32 loop 2b\n\t"
        "jmp 8f\n"
        "3:\n\t"                                    // freed, and linked to the one above
        "movw %w[lowest], %%fs:%c[prefix]+2*256(,%%ecx,2)\n\t"
        "movb $0, %%fs:%c[length]+256(%%ecx)\n\t"
        "leal 0x8000+256(%%ecx), %[lowest]\n\t"
        "addr32 loop 2b\n"
        "8:\n\t"
        "movl $257, %%ecx\n"
        "9:\n\t"
        "andb $0x7F, %%fs:%c[length]-1(%%ecx)\n\t"
        "addr32 loop 9b"
        : "+c"(count), [lowest] "+r"(lowest_link)
        : [end] "r"(static_cast<uint32_t>(end)), [entries] "m"(entries), [prefix] "i"(&shrink_prefix),
          [length] "i"(&string_length)
        : "eax", "cc", "memory");
    const uint16_t lowest_free = static_cast<uint16_t>(lowest_link & LINK_MASK);
#else
    // Which entries of the range are extended by one of the range, in a table of their
    // own: plain stores, where marks in string_length would make every entry wait on
    // the one before it that extended the same parent.
    static uint8_t extended[TABLE_SIZE + 64];  // read eight at a time, up to 63 past the range
    for (uint16_t code = FIRST_ENTRY; code < end; ++code) {
        const uint16_t parent = shrink_prefix.get(code);
        if (parent < end) {
            extended[parent] = 1;
        } else if (parent <= TABLE_LIMIT) {
            // A parent at or above the range: if it is free, the link dangles.
            if (const uint16_t above = shrink_prefix.get(parent); is_free(above))
                shrink_prefix.set(parent, static_cast<uint16_t>(above ^ (FREE_MARK | DANGLED_MARK)));
        }
    }
    // Each freed entry links to the one freed above it: the groups of 64 entries go down,
    // each as a mask of those freed, so that the kept ones cost nothing and the processor
    // does not have to guess, entry by entry, which it is.
    uint16_t lowest_free = end;
    for (uint16_t top = end; top > FIRST_ENTRY;) {
        const uint16_t count = top - FIRST_ENTRY < 64 ? static_cast<uint16_t>(top - FIRST_ENTRY) : 64;
        const uint16_t base = static_cast<uint16_t>(top - count);
        uint64_t kept = 0;
        for (uint16_t at = 0; at < 64; at += 8) {
            uint64_t marks;  // eight bytes of 0 or 1
            __builtin_memcpy(&marks, extended + base + at, 8);
            // Byte i to bit 56 + i: the products' bits do not meet, so nothing carries.
            kept |= ((marks * 0x0102040810204080ull) >> 56) << at;
        }
        const uint64_t freed = ~kept & (count == 64 ? ~0ull : (1ull << count) - 1);
        // Up through the group, each to the next one freed (the lowest bit left once
        // its own is taken away: one step a link, where finding the highest takes four).
        for (uint64_t left = freed; left != 0;) {
            const uint16_t code = static_cast<uint16_t>(base + __builtin_ctzll(left));
            left &= left - 1;
            const uint16_t above = left != 0 ? static_cast<uint16_t>(base + __builtin_ctzll(left)) : lowest_free;
            shrink_prefix.set(code, static_cast<uint16_t>(FREE_MARK | above));
            string_length.set(code, 0);
        }
        if (freed != 0) lowest_free = static_cast<uint16_t>(base + __builtin_ctzll(freed));
        top = base;
    }
    __builtin_memset(extended, 0, end);
#endif
    if (above_in_use) {
        forget_lengths();
    } else {
        state.in_use_end = end;
    }
    settle_next_free(lowest_free);
}

void start_dictionary() {
    state.code_width = FIRST_CODE_WIDTH;
    state.next_free = FIRST_ENTRY;
    state.in_use_end = FIRST_ENTRY;
    for (uint16_t code = FIRST_ENTRY; code < TABLE_LIMIT; ++code) shrink_prefix.set(code, FREE_MARK | (code + 1));
    shrink_prefix.set(TABLE_LIMIT, FREE_MARK | TABLE_LIMIT);
    shrink_prefix.set(CONTROL_CODE, FREE_MARK | LINK_MASK);
    string_length.fill(0);
    for (uint16_t code = 0; code < 256; ++code) {
        shrink_prefix.set(code, 0);
        shrink_suffix.set(code, static_cast<uint8_t>(code));
        string_length.set(code, 1);
#if !defined(MORVA_DOS)
        string_start[code] = NOT_PRODUCED;
#endif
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
    if (code > TABLE_LIMIT) return nullptr;  // a free entry, or a DANGLED one
    if (at == string_room) return nullptr;
    *--at = shrink_suffix.get(code);
    return at;
}

void add_entry(uint8_t first_byte) {
    const uint16_t entry = state.next_free;
    if (entry >= TABLE_LIMIT) return;
    const uint16_t next = shrink_prefix.get(entry) & LINK_MASK;
    shrink_prefix.set(entry, state.previous_code);
    shrink_suffix.set(entry, first_byte);
    string_length.set(entry, LENGTH_STEPS.after[string_length.get(state.previous_code)]);
#if !defined(MORVA_DOS)
    string_start[entry] = state.previous_start;
#endif
    settle_next_free(next);
}

// Writes the string of `code`, whose length is known, straight into the window at
// window_pos: its `length` bytes, from the last back to the first, which it gives.
uint8_t write_known_string(uint16_t code, uint16_t length) {
    uint8_t* to = output_window.window + output_window.window_pos;
    for (uint16_t i = length - 1; i > 0; --i) {
        to[i] = shrink_suffix.get(code);
        code = shrink_prefix.get(code);
    }
    to[0] = shrink_suffix.get(code);
    return to[0];
}

// What a run of ordinary codes leaves behind, on either target: `produced` bytes
// counted in the window, and the bit reader as if it had delivered the bits up to
// `bit_pos` (counted from the chunk's first byte, below `chunk_end` bytes): it holds what
// is left of the last byte read from, and keeps that byte.
void end_fast_run(uint32_t bit_pos, uint16_t produced, uint32_t chunk_end) {
    BitReader& r = bit_reader;
    ByteSource& s = byte_source;
    OutputWindow& w = output_window;
    w.bytes_out += produced;
    w.window_pos = static_cast<uint16_t>(w.window_pos + produced);
    const uint16_t position = static_cast<uint16_t>((bit_pos + 7) >> 3);
    const uint16_t held = static_cast<uint16_t>(position * 8 - bit_pos);
    r.current_byte = s.buffer[position - 1];
    r.bits = held ? static_cast<uint32_t>(r.current_byte) >> (8 - held) : 0;
    r.bit_count = held;
    s.buffered = static_cast<uint16_t>(chunk_end - position);
    s.position = position;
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
    uint32_t out;         // where the next byte goes in the window
    uint32_t out_limit;   // how far the bytes produced may reach
    uint32_t out_last;    // out_limit - 1: the last byte they may take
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
    const uint32_t room = left < before_end ? static_cast<uint32_t>(left) : before_end;
    const uint32_t start_out = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(w.window + w.window_pos));
    fast.out = start_out;
    fast.out_limit = start_out + room;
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
        "shrl $3, %%eax\n\t"
        "movl %c[chunk](%%eax), %%ebx\n\t"
        "andl $7, %%ecx\n\t"
        "shrl %%cl, %%ebx\n\t"
        "andl %[mask], %%ebx\n\t"
        "movl %%ebx, %%edx\n\t"
        "cmpl $256, %%ebx\n\t"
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
        "cmpw $8192, %%cx\n\t"
        "jae 80f\n\t"
        "movzwl %%fs:%c[prefix](,%%ecx,2), %%edi\n\t"
        "movzwl %[previous_code], %%ebx\n\t"
        "movw %%bx, %%fs:%c[prefix](,%%ecx,2)\n\t"
        "movb %%al, %%fs:%c[suffix](%%ecx)\n\t"
        "movzbl %%fs:%c[length](%%ebx), %%ebx\n\t"
        "movb %c[steps](%%ebx), %%bl\n\t"
        "movb %%bl, %%fs:%c[length](%%ecx)\n"
        "70:\n\t"
        "andw $0x3FFF, %%di\n\t"
        "movzwl %%fs:%c[prefix](,%%edi,2), %%ecx\n\t"
        "testw $0x4000, %%cx\n\t"
        "jz 71f\n\t"
        "testw $0x8000, %%cx\n\t"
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
        "testb $0x80, %%fs:%c[prefix]+1(,%%ebx,2)\n\t"
        "jnz 20b\n\t"
        "movl %[room_last], %%edi\n\t"
        "std\n"
        "31:\n\t"
        "cmpl %[room_first], %%edi\n\t"
        "jb 40f\n\t"                                 // longer than the room: a loop
        "movb %%fs:%c[suffix](%%ebx), %%al\n\t"
        "stosb %%al, %%es:(%%edi)\n\t"
        "movzwl %%fs:%c[prefix](,%%ebx,2), %%ebx\n\t"
        "leal -257(%%ebx), %%ecx\n\t"
        "cmpw $8192 - 257, %%cx\n\t"
        "jbe 31b\n\t"
        "cmpw $256, %%bx\n\t"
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
    if (fast.bit_pos == start_pos) return;
    end_fast_run(fast.bit_pos, static_cast<uint16_t>(fast.out - start_out), chunk_end);
}
#else
// A string copied from earlier in the window goes COPY_STEP bytes at a time, each step
// read whole before it is written: the last step may write up to COPY_STEP - 1 bytes past
// the string, which are produced again before anything reads them.
constexpr uint32_t COPY_STEP = 16;

void copy_in_steps(uint8_t* to, const uint8_t* from, uint32_t length) {
    uint32_t done = 0;
    do {
        uint8_t step[COPY_STEP];
        __builtin_memcpy(step, from + done, COPY_STEP);
        __builtin_memcpy(to + done, step, COPY_STEP);
        done += COPY_STEP;
    } while (done < length);
}

// Where the `length` bytes produced `back` bytes before the window index `out` still lie
// whole in the window, so that copy_in_steps may take them from there and write them at
// `out`; nullptr when they do not. They must lie in this pass of the window, or in the
// last one, not yet written over (by the bytes since, or by the steps of this copy and
// what earlier copies wrote past their strings) and not across the window's end; and the
// steps must stay inside the window, at the source and at the target. Which pass it is
// follows the data, so it is chosen without a branch that the processor would guess wrong.
const uint8_t* earlier_in_window(uint8_t* window, uint32_t out, uint32_t back, uint32_t length) {
    const uint32_t in_last_pass = back > out ? WINDOW_SIZE : 0;
    // Beyond the last pass (back above out + WINDOW_SIZE) this wraps to a value above
    // any index, which the test turns down as it turns down such a `back`; the test is
    // done in 64 bits, so that neither can wrap back into range.
    const uint32_t from = out + in_last_pass - back;
    uint32_t furthest = out > back ? out : back;  // in this pass from < out, in the last out < from
    furthest = furthest > from ? furthest : from;
    if (uint64_t{furthest} + length + COPY_STEP > WINDOW_SIZE) return nullptr;
    return window + from;
}

// Where a run of ordinary codes on the host stands: the next bit (counted from the
// chunk's first byte), the next window index, and the decoder's state.
struct HostRun {
    uint32_t bit;
    uint32_t out;
    uint16_t next_free;
    uint16_t previous;
    uint32_t previous_start;
};

// The run's loop for one code width, so that the width and its mask are constants and
// everything the loop keeps fits in registers (it is compiled on its own for that).
// Codes are read while bit < bit_limit, and strings produced while they end by
// out_limit; `base` is the output position of window index 0 in this pass (positions are
// base + index).
template <uint32_t WIDTH>
__attribute__((noinline)) void run_codes(HostRun& run, const uint8_t* chunk, uint32_t bit_limit, uint32_t out_limit,
                                         uint32_t base) {
    constexpr uint32_t MASK = (1u << WIDTH) - 1;
    uint8_t* const window = output_window.window;
    uint32_t bit = run.bit;
    uint32_t out = run.out;
    uint16_t next_free = run.next_free;
    uint16_t previous = run.previous;
    uint32_t previous_start = run.previous_start;
    while (bit < bit_limit) {
        uint32_t word;
        __builtin_memcpy(&word, chunk + (bit >> 3), 4);  // little-endian
        const uint16_t code = static_cast<uint16_t>((word >> (bit & 7)) & MASK);
        uint8_t first;
        uint32_t length;
        if (length = string_length.get(code); length != 0) {
            // A root, or an entry known whole: from where it was produced last while the
            // window still holds it there, else along the links, last byte first. Roots
            // take the same way as entries, so that the processor need not guess which
            // of the two each code is.
            if (out + length > out_limit) break;
            uint8_t* const to = window + out;
            const uint32_t last_start = string_start[code];
            string_start[code] = base + out;  // the nearest copy from now on
            if (const uint8_t* from = earlier_in_window(window, out, base + out - last_start, length)) {
                first = *from;
                copy_in_steps(to, from, length);
            } else {
                uint16_t link = code;
                for (uint32_t i = length - 1; i > 0; --i) {
                    to[i] = shrink_suffix.get(link);
                    link = shrink_prefix.get(link);
                }
                first = shrink_suffix.get(link);
                to[0] = first;
            }
        } else {
            // The control code, an entry whose string is not known whole, or a code not
            // in the dictionary whose previous string is in doubt, too long for the room
            // or no longer in the window: the C++ loop's.
            if (code == CONTROL_CODE || !is_free(shrink_prefix.get(code))) break;
            // The previous code's string is what that code produced, just before the
            // write position, when the code is in the dictionary: its links are the ones
            // that gave those bytes, since a partial clear ends the run and the code after
            // it is the C++ loop's. A previous code that was not in the dictionary either
            // (and did not become the new entry) has no string, though it produced bytes:
            // the C++ loop ends the member there.
            if (shrink_prefix.get(previous) >= TABLE_LIMIT) break;
            const uint32_t previous_length = base + out - previous_start;
            if (out + previous_length + 1 > out_limit) break;
            const uint8_t* from = earlier_in_window(window, out, previous_length, previous_length + 1);
            if (from == nullptr) break;
            first = *from;
            copy_in_steps(window + out, from, previous_length);
            window[out + previous_length] = first;
            length = previous_length + 1;
        }
        bit += WIDTH;
        if (next_free < TABLE_LIMIT) {
            // As add_entry: the free entry's link leads to the next one, past any DANGLED.
            uint16_t next = shrink_prefix.get(next_free) & LINK_MASK;
            shrink_prefix.set(next_free, previous);
            shrink_suffix.set(next_free, first);
            string_length.set(next_free, LENGTH_STEPS.after[string_length.get(previous)]);
            string_start[next_free] = previous_start;
            for (uint16_t link = shrink_prefix.get(next); is_dangled(link); link = shrink_prefix.get(next))
                next = link & LINK_MASK;
            next_free = next;
        }
        previous = code;
        previous_start = base + out;
        out += length;
    }
    run.bit = bit;
    run.out = out;
    run.next_free = next_free;
    run.previous = previous;
    run.previous_start = previous_start;
}

// The run of ordinary codes for the host, on the same terms as the DOS run: it decodes
// codes while the fetched chunk holds their bits and their strings fit before the
// window's end and the declared size, and leaves the first code that needs more (a
// control code, a string not known whole, a fetch) to the C++ loop, unread.
//
// A string of known length is copied from where it was produced last (string_start),
// while the window still holds it there, instead of following its links byte by byte. A
// code not in the dictionary stands for the previous string and its first byte again:
// that string is the last thing produced (control pairs produce nothing, and a string cut
// short by the declared size ends the member), so it is copied from just before the write
// position, where the previous code is in the dictionary.
void decode_ordinary_codes(int32_t left) {
    BitReader& r = bit_reader;
    ByteSource& s = byte_source;
    OutputWindow& w = output_window;
    const uint32_t chunk_end = static_cast<uint32_t>(s.position) + s.buffered;
    if (chunk_end < 4 || static_cast<uint32_t>(s.position) * 8 < r.bit_count) return;
    const uint32_t start_bit = static_cast<uint32_t>(s.position) * 8 - r.bit_count;
    // A code is read with one four-byte load from the byte that holds its first bit.
    const uint32_t bit_limit = (chunk_end - 3) * 8;
    // Strictly below the window's end, so that no write falls due in the run.
    const uint32_t before_end = WINDOW_SIZE - 1u - w.window_pos;
    const uint32_t room = left < static_cast<int32_t>(before_end) ? static_cast<uint32_t>(left) : before_end;
    const uint32_t start_out = w.window_pos;
    const uint32_t out_limit = start_out + room;
    const uint32_t base = static_cast<uint32_t>(w.bytes_out) - start_out;
    HostRun run{start_bit, start_out, state.next_free, state.previous_code, state.previous_start};
    switch (state.code_width) {
        case 9: run_codes<9>(run, s.buffer, bit_limit, out_limit, base); break;
        case 10: run_codes<10>(run, s.buffer, bit_limit, out_limit, base); break;
        case 11: run_codes<11>(run, s.buffer, bit_limit, out_limit, base); break;
        case 12: run_codes<12>(run, s.buffer, bit_limit, out_limit, base); break;
        case 13: run_codes<13>(run, s.buffer, bit_limit, out_limit, base); break;
        default: return;  // wider codes end the member in the C++ loop
    }
    if (run.bit == start_bit) return;
    state.next_free = run.next_free;
    state.previous_code = run.previous;
    // The first byte of the string produced last, which lies in this pass of the window.
    state.previous_first = w.window[run.previous_start - base];
    state.previous_start = run.previous_start;
    end_fast_run(run.bit, static_cast<uint16_t>(run.out - start_out), chunk_end);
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
#if !defined(MORVA_DOS)
    state.previous_start = 0;
#endif

    for (;;) {
        if (byte_source.input_exhausted) return;
        int32_t left = declared - output_window.bytes_out;
        if (left <= 0) return;
        if (chunk_runs_enabled) decode_ordinary_codes(left);
        left = declared - output_window.bytes_out;
        if (left <= 0) return;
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
#if !defined(MORVA_DOS)
        const uint32_t start = static_cast<uint32_t>(output_window.bytes_out);
#endif
        // Not in the dictionary yet: the previous string and its own first byte.
        const bool undefined = is_free(shrink_prefix.get(code));
        if (undefined) code = state.previous_code;
        const uint16_t known = string_length.get(code);
        uint8_t first_byte;
        if (known != 0 && known + undefined <= left && known + undefined <= WINDOW_SIZE - output_window.window_pos) {
            first_byte = write_known_string(code, known);
            if (undefined) output_window.window[output_window.window_pos + known] = state.previous_first;
            advance_output(static_cast<uint16_t>(known + undefined));
        } else {
            uint8_t* end = string_room + STRING_LIMIT;
            if (undefined) *--end = state.previous_first;
            const uint8_t* string = rebuild_string(code, end);
            if (string == nullptr) return;
            first_byte = *string;
            const uint16_t length = static_cast<uint16_t>(string_room + STRING_LIMIT - string);
            put_bytes(string, left < length ? static_cast<uint16_t>(left) : length);
        }
        add_entry(first_byte);
        state.previous_code = incoming;
        state.previous_first = first_byte;
#if !defined(MORVA_DOS)
        state.previous_start = start;
#endif
    }
}

}  // namespace unspool
