// Format notes.
//
// Flag bit 1 selects the 8 KB dictionary (7 plain low distance bits, else 6); flag bit 2
// announces a literal table (shortest match 3, else 2 with plain 8-bit literals). The
// descriptions follow one another: literal (when present), length, distance.
//
// Each symbol opens with one bit: 1 for a literal, 0 for a match, read as the low
// distance bits, the coded high distance bits, the coded length and, for length symbol
// 63, one more byte. A match copies from distance + 1 bytes back, so distance 0 repeats
// the last byte; a copy may overlap what it produces, and positions before the member's
// first byte give 0. The input and the size are checked only before each symbol, so a
// symbol read partly past the end is still carried out.
//
// A symbol that no table entry matches comes back as -1 and is used as it is: a
// literal 255, a length one short of the shortest, or a distance that reaches ahead of
// the output into the window's older contents. Valid data never gives one.
#include "unspool/explode.h"

#include <cstddef>

#include "platform/runtime.h"
#include "unspool/chunk_run.h"
#include "unspool/entry_header.h"
#include "unspool/streams.h"

namespace unspool {

ShannonFanoTable literal_table;
ShannonFanoTable length_table;
ShannonFanoTable distance_table;

namespace {

constexpr int16_t LITERAL_SYMBOLS = 256;
constexpr int16_t LENGTH_SYMBOLS = 64;
constexpr int16_t DISTANCE_SYMBOLS = 64;
constexpr int16_t LONG_LENGTH_SYMBOL = 63;  // followed by a byte added to the length

struct ExplodeSettings {
    uint16_t low_distance_bits;  // 7 with the 8 KB dictionary, else 6
    uint16_t min_match_length;   // 3 with a literal table, else 2
    bool literal_tree;
};
ExplodeSettings settings;

// The forms in which the lookups give the parts of a match: distance + 1 less the low
// bits, and the length less any extra byte, the symbol that an extra byte follows marked.
SfValueForm distance_form(uint16_t low_distance_bits) {
    return SfValueForm{static_cast<uint8_t>(low_distance_bits), 1, -1};
}
SfValueForm length_form(uint16_t min_match_length) { return SfValueForm{0, min_match_length, LONG_LENGTH_SYMBOL}; }

#if defined(MORVA_DOS)
// Without a literal table the run looks literals up all the same, in a lookup that gives
// the 8 bits as they come. The table's entries, which such a member does not use, keep
// what they held; the next member with a literal table builds its own lookup.
void look_up_plain_literals() {
    memset(literal_table.lookup_bits, 8, sizeof literal_table.lookup_bits);
    for (uint16_t v = 0; v < 256; ++v) literal_table.lookup_value[v] = v;
}
#endif

void read_explode_tables() {
    const uint16_t flags = entry_header.flags;
    settings.low_distance_bits = (flags & FLAG_8K_DICTIONARY) ? 7 : 6;
    settings.literal_tree = (flags & FLAG_LITERAL_TREE) != 0;
    settings.min_match_length = settings.literal_tree ? 3 : 2;
    if (settings.literal_tree) build_sf_table(literal_table, LITERAL_SYMBOLS);
#if defined(MORVA_DOS)
    else look_up_plain_literals();
#endif
    build_sf_table(length_table, LENGTH_SYMBOLS, length_form(settings.min_match_length));
    build_sf_table(distance_table, DISTANCE_SYMBOLS, distance_form(settings.low_distance_bits));
}

// The parts of a match, in the order the stream gives them.
int16_t match_distance(uint16_t low) {
    const uint16_t high = static_cast<uint16_t>(decode_sf_symbol(distance_table));
    return static_cast<int16_t>(static_cast<uint16_t>(high << settings.low_distance_bits) | low);
}

uint16_t match_length() {
    const int16_t length_symbol = decode_sf_symbol(length_table);
    const uint16_t length = static_cast<uint16_t>(length_symbol + settings.min_match_length);
    return length_symbol == LONG_LENGTH_SYMBOL ? static_cast<uint16_t>(length + read_bits(8)) : length;
}

void copy_match_bytes(int16_t distance, uint16_t length) {
    if (distance >= 0) {
        copy_back(static_cast<uint16_t>(distance + 1), length);
    } else {
        copy_earlier_output(output_window.bytes_out - distance - 1, length);
    }
}

void copy_match() {
    const uint16_t low = read_bits(settings.low_distance_bits);
    const int16_t distance = match_distance(low);
    copy_match_bytes(distance, match_length());
}

#if defined(MORVA_DOS)

// The symbols whose bits all lie in the fetched chunk, in assembly: the compiler's 16-bit
// code takes about twice the instructions for the same loop. It decodes what the lookups
// settle or the search finds, and copies matches that lie whole between the window's
// ends, and hands anything else back, part-decoded, to the code below: a distance that
// no entry matches, a copy that reaches back before the member's first byte, across an
// end of the window or up to the member's size, and a code or an extra byte that needs
// bits beyond the chunk.
struct ChunkRun {
    // Taken and given back.
    uint32_t bits;     // as ChunkBits keeps them
    uint16_t count;
    uint16_t in;       // address of the next untaken byte of the chunk
    uint16_t out;      // address in the window of the next byte to produce
    // Taken.
    uint16_t in_limit;      // a symbol starts only below it
    uint16_t refill_limit;  // four bytes can be loaded from below it
    uint16_t out_limit;     // the window's end, or where the member's size is reached
    uint16_t window_start;
    uint16_t window_end;
    uint16_t history;    // nonzero once the window has been filled: its older bytes are the member's
    uint16_t low_bits;
    uint16_t low_mask;
    uint16_t long_length;     // the length that the extra byte adds to
    // Given back: how far the symbol in hand got (RUN_*), and its parts so far.
    uint16_t stage;
    uint16_t low_or_back;  // the low distance bits, or, once the distance is known, distance + 1
    uint16_t length;
};
ChunkRun run;

// Constants of the run: the masks of codes of 0 to 16 bits, and the whole bytes a refill
// takes, by the bits held before it (at most 24): as many as fit below 32 bits.
struct RunConstants {
    uint16_t code_masks[SF_MAX_BIT_LENGTH + 1];
    uint16_t refill_steps[32];
};
constexpr RunConstants make_run_constants() {
    RunConstants c{};
    for (uint16_t n = 0; n <= SF_MAX_BIT_LENGTH; ++n) c.code_masks[n] = static_cast<uint16_t>((1u << n) - 1);
    for (uint16_t n = 0; n < 32; ++n) c.refill_steps[n] = static_cast<uint16_t>((31 - n) >> 3);
    return c;
}
constexpr RunConstants RUN_CONSTANTS = make_run_constants();

// The run finds a copy's source as an address the distance below the target, which
// cannot wrap below 0 while the window lies at least a window's size up in the segment,
// as it does behind the program's other data. Were it ever placed lower, the runs would
// not be used.
bool run_fits() { return reinterpret_cast<uintptr_t>(output_window.window) >= WINDOW_SIZE; }

// The bytes a symbol of the run may load without a check: one refill, at its start or
// after the flag of a match, loads four. Refills that a long code or the extra byte of a
// length need later are checked against the chunk's end.
constexpr uint16_t CHUNK_ROOM = 4;

enum RunStage : uint16_t {
    RUN_ENDED = 0,         // between symbols: a limit was reached
    RUN_LITERAL = 1,       // the literal's code is next
    RUN_DISTANCE = 2,      // the low distance bits are read; the distance code is next
    RUN_LENGTH = 3,        // the distance is known; the length code is next
    RUN_COPY = 4,          // distance and length are known; the copy is to be made
    RUN_EXTRA = 5,         // the length lacks its extra byte
};

// The stage numbers and the table layouts as the assembly below spells them.
static_assert(SF_LOOKUP_BITS == 8 && SF_MAX_BIT_LENGTH == 16 && SF_LOOKUP_MARK == 0x80);
static_assert(RUN_ENDED == 0 && RUN_LITERAL == 1 && RUN_DISTANCE == 2 && RUN_LENGTH == 3 && RUN_COPY == 4 &&
              RUN_EXTRA == 5);
static_assert(WINDOW_SIZE == 8193 && offsetof(SfEntry, value) == 2 && offsetof(RunConstants, refill_steps) == 34);
static_assert(sizeof(SfLengthGroup) == 8 && offsetof(SfLengthGroup, end) == 0 && offsetof(SfLengthGroup, size) == 2 &&
              offsetof(SfLengthGroup, last_top) == 4 && offsetof(SfLengthGroup, decodable) == 6);

// Takes whole bytes of the chunk at SI into EBX until at least 24 bits are held (DL):
// four are loaded and only the whole ones that fit are counted, so the bits above the
// count are those of the next untaken byte, and the next load puts the same bits in the
// same place. EDX's upper bits are 0.
#define UNSPOOL_REFILL                       \
    "movl (%%si), %%eax\n\t"                 \
    "movb %%dl, %%cl\n\t"                    \
    "shll %%cl, %%eax\n\t"                   \
    "orl %%eax, %%ebx\n\t"                   \
    "addw %c[constants]+34(,%%edx,2), %%si\n\t"     \
    "orb $24, %%dl\n\t"

void run_symbols() {
    asm volatile(
        "movl %[bits], %%ebx\n\t"
        "movzwl %[count], %%edx\n\t"
        "movzwl %[in], %%esi\n\t"
        "movzwl %[out], %%edi\n"
        // A symbol: at least 17 bits for the flag and a literal's code, long or not; a
        // match takes at least 23 after its flag, for the low distance bits and the
        // distance's code, long or not, and then a length code of up to 8 bits.
        "1:\n\t"
        "cmpb $16, %%dl\n\t"
        "ja 2f\n\t"
        UNSPOOL_REFILL
        "2:\n\t"
        "shrl $1, %%ebx\n\t"
        "decb %%dl\n\t"
        "jnc 5f\n\t"
        // A literal (plain ones looked up too). A lookup entry marked for a look apart
        // leaves DL negative.
        "movzbl %%bl, %%eax\n\t"
        "movb %c[literals_table]+%c[lookup_bits](%%eax), %%cl\n\t"
        "shrl %%cl, %%ebx\n\t"
        "subb %%cl, %%dl\n\t"
        "js 50f\n\t"
        "movb %c[literals_table]+%c[lookup_value](,%%eax,2), %%al\n"
        "4:\n\t"
        "stosb\n\t"
        "cmpw %[out_limit], %%di\n\t"
        "jae 30f\n\t"
        "cmpw %[in_limit], %%si\n\t"
        "jb 1b\n\t"
        "jmp 30f\n"
        // A literal that matches no entry (its bits are taken: the byte as looked up), or
        // a long code.
        "50:\n\t"
        "addb $0x80, %%dl\n\t"
        "testb $0x7f, %%cl\n\t"
        "jz 51f\n\t"
        "movb %c[literals_table]+%c[lookup_value](,%%eax,2), %%al\n\t"
        "jmp 4b\n"
        "51:\n\t"
        "movl %[literals_table], %%ebp\n\t"
        "calll 40f\n\t"
        "movb %%ah, %%cl\n\t"
        "shrb $1, %%cl\n\t"
        "jz 20f\n\t"
        "shrl %%cl, %%ebx\n\t"
        "subb %%cl, %%dl\n\t"
        "decw %%ax\n\t"
        "jmp 4b\n"
        // A match: the low distance bits, then the high part through its table, whose
        // lookup gives distance + 1 less the low bits.
        "5:\n\t"
        "cmpb $23, %%dl\n\t"
        "jae 13f\n\t"
        UNSPOOL_REFILL
        "13:\n\t"
        "movw %%bx, %%bp\n\t"
        "andw %[low_mask], %%bp\n\t"
        "movb %[low_bits], %%cl\n\t"
        "shrl %%cl, %%ebx\n\t"
        "subb %%cl, %%dl\n\t"
        "movzbl %%bl, %%eax\n\t"
        "movb %c[distances_table]+%c[lookup_bits](%%eax), %%cl\n\t"
        "shrl %%cl, %%ebx\n\t"
        "subb %%cl, %%dl\n\t"
        "js 60f\n\t"
        "addw %c[distances_table]+%c[lookup_value](,%%eax,2), %%bp\n"
        // BP is distance + 1. The length, whose lookup gives it less any extra byte;
        // at least 8 bits are held.
        "14:\n\t"
        "movzbl %%bl, %%eax\n\t"
        "movb %c[lengths_table]+%c[lookup_bits](%%eax), %%cl\n\t"
        "shrl %%cl, %%ebx\n\t"
        "subb %%cl, %%dl\n\t"
        "js 70f\n\t"
        "movw %c[lengths_table]+%c[lookup_value](,%%eax,2), %%cx\n"
        // The copy: BP distance + 1, CX the length; the source's address cannot wrap
        // (run_fits). Copies that reach the window's end or the member's size are left
        // to the portable code, which writes the window out.
        "7:\n\t"
        "movw %%di, %%ax\n\t"
        "subw %%bp, %%ax\n\t"
        "cmpw %[window_start], %%ax\n\t"
        "jb 9f\n"
        "8:\n\t"
        "addw %%cx, %%di\n\t"
        "cmpw %[out_limit], %%di\n\t"
        "jae 25f\n\t"
        "subw %%cx, %%di\n\t"
        "xchgw %%ax, %%si\n\t"
        "rep movsb\n\t"
        "movw %%ax, %%si\n\t"
        "cmpw %[in_limit], %%si\n\t"
        "jb 1b\n\t"
        "jmp 30f\n"
        // Behind the window's start: the same bytes at its far end, when it has them.
        "9:\n\t"
        "cmpw $0, %[history]\n\t"
        "je 23f\n\t"
        "addw $8193, %%ax\n\t"
        "addw %%cx, %%ax\n\t"
        "cmpw %[window_end], %%ax\n\t"
        "ja 23f\n\t"
        "subw %%cx, %%ax\n\t"
        "jmp 8b\n"
        // A distance that matches no entry (its bits are taken), or a long code; after a
        // long code the length may need a refill.
        "60:\n\t"
        "addb $0x80, %%dl\n\t"
        "testb $0x7f, %%cl\n\t"
        "jz 61f\n\t"
        "addw %c[distances_table]+%c[lookup_value](,%%eax,2), %%bp\n\t"
        "jmp 22f\n"
        "61:\n\t"
        "pushl %%ebp\n\t"
        "movl %[distances_table], %%ebp\n\t"
        "calll 40f\n\t"
        "popl %%ebp\n\t"
        "movb %%ah, %%cl\n\t"
        "shrb $1, %%cl\n\t"
        "jz 21f\n\t"
        "shrl %%cl, %%ebx\n\t"
        "subb %%cl, %%dl\n\t"
        "decw %%ax\n\t"
        "cbtw\n\t"
        "movb %[low_bits], %%cl\n\t"
        "shlw %%cl, %%ax\n\t"
        "incw %%ax\n\t"
        "addw %%ax, %%bp\n\t"
        "jle 22f\n\t"
        "cmpb $8, %%dl\n\t"
        "jae 14b\n\t"
        "cmpw %[refill_limit], %%si\n\t"
        "jae 22f\n\t"
        UNSPOOL_REFILL
        "jmp 14b\n"
        // The long-length symbol (its bits are taken), a length that matches no entry
        // (the same), or a long code, which may need a refill.
        "70:\n\t"
        "addb $0x80, %%dl\n\t"
        "testb $0x7f, %%cl\n\t"
        "jz 71f\n\t"
        "movw %c[lengths_table]+%c[lookup_value](,%%eax,2), %%cx\n\t"
        "cmpw %[long_length], %%cx\n\t"
        "jne 7b\n\t"
        "jmp 73f\n"
        "71:\n\t"
        "cmpb $16, %%dl\n\t"
        "jae 72f\n\t"
        "cmpw %[refill_limit], %%si\n\t"
        "jae 22f\n\t"
        UNSPOOL_REFILL
        "72:\n\t"
        "pushl %%ebp\n\t"
        "movl %[lengths_table], %%ebp\n\t"
        "calll 40f\n\t"
        "popl %%ebp\n\t"
        "movb %%ah, %%cl\n\t"
        "shrb $1, %%cl\n\t"
        "jz 22f\n\t"
        "shrl %%cl, %%ebx\n\t"
        "subb %%cl, %%dl\n\t"
        "decw %%ax\n\t"
        "cbtw\n\t"
        "movw %%ax, %%cx\n\t"
        "addw %[long_length], %%cx\n\t"
        "subw $63, %%cx\n\t"
        "cmpw $63, %%ax\n\t"
        "jne 7b\n"
        // CX is the length less the extra byte.
        "73:\n\t"
        "cmpb $8, %%dl\n\t"
        "jae 74f\n\t"
        "cmpw %[refill_limit], %%si\n\t"
        "jae 26f\n\t"
        "movw %%cx, %[length]\n\t"
        UNSPOOL_REFILL
        "movw %[length], %%cx\n"
        "74:\n\t"
        "movzbw %%bl, %%ax\n\t"
        "addw %%ax, %%cx\n\t"
        "shrl $8, %%ebx\n\t"
        "subb $8, %%dl\n\t"
        "jmp 7b\n"
        // Handed back.
        "25:\n\t"
        "subw %%cx, %%di\n"
        "23:\n\t"
        "movw $4, %[stage]\n\t"
        "movw %%cx, %[length]\n\t"
        "jmp 31f\n"
        "26:\n\t"
        "movw $5, %[stage]\n\t"
        "movw %%cx, %[length]\n\t"
        "jmp 31f\n"
        "20:\n\t"
        "movw $1, %[stage]\n\t"
        "jmp 31f\n"
        "21:\n\t"
        "movw $2, %[stage]\n\t"
        "jmp 31f\n"
        "22:\n\t"
        "movw $3, %[stage]\n\t"
        "jmp 31f\n"
        "30:\n\t"
        "movw $0, %[stage]\n\t"
        "jmp 31f\n"
        // A code longer than the lookup, in the table at EBP, its first bits at the
        // bottom of EBX, at least 16 of them held: the search of decode_sf_symbol, one
        // bit at a time, each length tried as its last bit comes. Gives AX as the bits
        // taken, shifted left by 9, and the symbol plus 1 (0 for "leave it to the
        // portable code", for more entries of one length than it has codes); takes no
        // bits.
        "40:\n\t"
        "pushl %%ebx\n\t"
        "movzbl %%bl, %%eax\n\t"
        "movzbw %c[reversal](%%eax), %%ax\n\t"
        "shrl $8, %%ebx\n\t"
        "movl $8, %%ecx\n"
        "41:\n\t"
        "incw %%cx\n\t"
        "shrl $1, %%ebx\n\t"
        "rclw $1, %%ax\n\t"
        "cmpb $0, %c[groups]+6(%%ebp,%%ecx,8)\n\t"
        "je 42f\n\t"
        "pushw %%ax\n\t"
        "subw %c[groups]+4(%%ebp,%%ecx,8), %%ax\n\t"
        "andw %c[constants](,%%ecx,2), %%ax\n\t"
        "cmpw %c[groups]+2(%%ebp,%%ecx,8), %%ax\n\t"
        "jb 43f\n\t"
        "popw %%ax\n"
        "42:\n\t"
        "cmpb %c[max_length](%%ebp), %%cl\n\t"
        "jae 44f\n\t"
        "cmpb $16, %%cl\n\t"
        "jb 41b\n"
        // No entry matches: -1 after this many bits.
        "44:\n\t"
        "xorw %%ax, %%ax\n\t"
        "jmp 45f\n"
        // Found, `back` entries before the group's last: unless the group has more
        // entries than codes, the entry is that one.
        "43:\n\t"
        "movw %%ax, (%%esp)\n\t"  // `back` in place of the bits read
        "movw %c[groups]+2(%%ebp,%%ecx,8), %%ax\n\t"
        "decw %%ax\n\t"
        "cmpw %c[constants](,%%ecx,2), %%ax\n\t"
        "ja 47f\n\t"
        "movw %c[groups](%%ebp,%%ecx,8), %%ax\n\t"
        "decw %%ax\n\t"
        "subw (%%esp), %%ax\n\t"
        "addl $2, %%esp\n\t"
        "movzwl %%ax, %%eax\n\t"
        "movzbw 2(%%ebp,%%eax,4), %%ax\n\t"
        "incw %%ax\n"
        "45:\n\t"
        "movb %%cl, %%ch\n\t"
        "shlb $1, %%ch\n\t"
        "orb %%ch, %%ah\n\t"
        "popl %%ebx\n\t"
        "retl\n"
        "47:\n\t"
        "addl $2, %%esp\n\t"
        "xorw %%ax, %%ax\n\t"
        "popl %%ebx\n\t"
        "retl\n"
        "31:\n\t"
        "movw %%bp, %[low_or_back]\n\t"
        "movl %%ebx, %[bits]\n\t"
        "movw %%dx, %[count]\n\t"
        "movw %%si, %[in]\n\t"
        "movw %%di, %[out]"
        : [bits] "+m"(run.bits), [count] "+m"(run.count), [in] "+m"(run.in), [out] "+m"(run.out),
          [stage] "=m"(run.stage), [low_or_back] "=m"(run.low_or_back), [length] "=m"(run.length)
        : [in_limit] "m"(run.in_limit), [refill_limit] "m"(run.refill_limit), [out_limit] "m"(run.out_limit),
          [window_start] "m"(run.window_start), [window_end] "m"(run.window_end), [history] "m"(run.history),
          [low_bits] "m"(run.low_bits), [low_mask] "m"(run.low_mask), [long_length] "m"(run.long_length), [literals_table] "i"(&literal_table),
          [lengths_table] "i"(&length_table), [distances_table] "i"(&distance_table),
          [lookup_bits] "i"(offsetof(ShannonFanoTable, lookup_bits)),
          [lookup_value] "i"(offsetof(ShannonFanoTable, lookup_value)), [reversal] "i"(BYTE_REVERSAL.of),
          [constants] "i"(&RUN_CONSTANTS), [groups] "i"(offsetof(ShannonFanoTable, groups)),
          [max_length] "i"(offsetof(ShannonFanoTable, max_bit_length))
        : "eax", "ebx", "ecx", "edx", "esi", "edi", "ebp", "memory", "cc");
}
#undef UNSPOOL_REFILL

void explode_from_chunk() {
    ByteSource& s = byte_source;
    OutputWindow& w = output_window;
    run.bits = bit_reader.bits;
    run.count = bit_reader.bit_count;
    uint8_t* const in = s.buffer + s.position;
    run.in = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(in));
    run.in_limit = static_cast<uint16_t>(run.in + s.buffered - CHUNK_ROOM + 1);
    run.refill_limit = static_cast<uint16_t>(run.in + s.buffered - 3);
    uint8_t* const out = w.window + w.window_pos;
    run.out = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(out));
    run.window_start = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(w.window));
    run.window_end = static_cast<uint16_t>(run.window_start + WINDOW_SIZE);
    const int32_t left = entry_header.uncompressed_size - w.bytes_out;  // above 0
    run.out_limit = left < WINDOW_SIZE - w.window_pos ? static_cast<uint16_t>(run.out + left) : run.window_end;
    run.history = w.bytes_out >= WINDOW_SIZE;
    run.low_bits = settings.low_distance_bits;
    run.low_mask = static_cast<uint16_t>((1u << settings.low_distance_bits) - 1);
    run.long_length = static_cast<uint16_t>(LONG_LENGTH_SYMBOL + settings.min_match_length);
    run_symbols();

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
    if (w.window_pos == WINDOW_SIZE) write_full_window();  // only ever between symbols

    // The rest of a symbol the run handed back.
    const int16_t distance = static_cast<int16_t>(run.low_or_back - 1);
    switch (run.stage) {
    case RUN_LITERAL:
        put_byte(static_cast<uint8_t>(decode_sf_symbol(literal_table)));
        break;
    case RUN_DISTANCE:
        copy_match_bytes(match_distance(run.low_or_back), match_length());
        break;
    case RUN_LENGTH:
        copy_match_bytes(distance, match_length());
        break;
    case RUN_COPY:
        copy_match_bytes(distance, run.length);
        break;
    case RUN_EXTRA:
        copy_match_bytes(distance, static_cast<uint16_t>(run.length + read_bits(8)));
        break;
    default:
        break;
    }
}

#else
}  // namespace
}  // namespace unspool

#include "unspool/host/run_tools.h"

namespace unspool {
namespace {

constexpr uint16_t CHUNK_ROOM = ChunkBits::ROOM;
constexpr bool run_fits() { return true; }

// The most bits a symbol takes: the flag, the low distance bits, the two codes and the
// length's extra byte.
constexpr uint16_t MATCH_BITS = 1 + 7 + SF_MAX_BIT_LENGTH + SF_MAX_BIT_LENGTH + 8;
static_assert(MATCH_BITS <= ChunkBits::SYMBOL_BITS);

// The bits a lookup entry takes: at most SF_MAX_BIT_LENGTH, so the low six bits of its
// low byte hold them all, which a 64-bit shift reads as it stands.
constexpr uint32_t ENTRY_TAKEN_BITS = 63;
static_assert(SF_MAX_BIT_LENGTH <= ENTRY_TAKEN_BITS && (SF_WIDE_TAKEN & ENTRY_TAKEN_BITS) == ENTRY_TAKEN_BITS);
UNSPOOL_HOT uint32_t taken_by(uint32_t entry) { return entry & ENTRY_TAKEN_BITS; }
UNSPOOL_HOT uint32_t value_of(uint32_t entry) { return entry >> SF_WIDE_VALUE_SHIFT; }

// The lookup entry of the symbol whose code opens `code` (which must hold the longest
// code): its bits taken and its value in the table's form.
UNSPOOL_HOT uint32_t look_up_from_chunk(const ShannonFanoTable& table, uint64_t code) {
    const uint32_t entry = table.wide_lookup[code & ((1u << SF_WIDE_BITS) - 1)];
    if (__builtin_expect((entry & SF_WIDE_TAKEN) == 0, 0))
        return match_sf_code(table, static_cast<uint32_t>(code));  // a long code
    return entry;
}

// The bits a symbol may take before the refill made within it: the flag and a literal's
// code, or the flag, the low distance bits and the distance's code.
constexpr uint16_t HEAD_BITS = 1 + 7 + SF_MAX_BIT_LENGTH;
static_assert(SF_MAX_BIT_LENGTH + SF_MAX_BIT_LENGTH + 8 <= ChunkBits::SYMBOL_BITS);

// What explode_run keeps for the member while it runs.
struct RunSettings {
    uint8_t* out_end;  // where the run stops: the window's end or the member's size
    bool history;      // the window's older bytes are the member's
    uint32_t low_mask;
    uint32_t match_head;  // the flag and the low distance bits
    uint32_t long_length;
};

// How a symbol of a run gets its bits: with a refill made within it, which joins while
// the first table entry is loaded, so that the bits after that entry do not wait on it
// (at least HEAD_BITS are held, and the chunk has room for a refill); or from the bits
// held as they stand, near the chunk's end, where the symbol is carried out only if all
// of its bits are held.
enum class SymbolBits { REFILLED_WITHIN, AS_HELD };

enum class SymbolEnd {
    DONE,
    HANDED_BACK,  // a match that the run leaves to copy_match_bytes: its parts are given
    CUT,          // AS_HELD, and a bit of the symbol is not held: nothing is taken
};

// The lookup entry of a plain literal: eight bits, the byte as it comes.
UNSPOOL_HOT uint32_t plain_literal_entry(uint64_t code) {
    return 8u | static_cast<uint32_t>(code & 0xFF) << SF_WIDE_VALUE_SHIFT;
}

// One symbol of a run, at `out`; a match handed back gives its parts in `distance` and
// `length`.
template <bool LITERAL_TREE, SymbolBits FROM>
UNSPOOL_HOT SymbolEnd explode_symbol(ChunkBits& bits, uint8_t*& out, const RunSettings& run, int16_t& distance,
                                     uint16_t& length) {
    constexpr bool as_held = FROM == SymbolBits::AS_HELD;
    const uint64_t next = as_held ? 0 : bits.next_bytes();  // loaded first, for either kind of symbol
    const uint64_t held = bits.held();
    const uint32_t held_count = bits.held_count();
    if (held & 1) {
        const uint64_t code = held >> 1;
        const uint32_t entry = LITERAL_TREE ? look_up_from_chunk(literal_table, code) : plain_literal_entry(code);
        if (as_held && 1 + taken_by(entry) > held_count) return SymbolEnd::CUT;
        bits.took(code, 1);
        if (!as_held) bits.refill(next);
        bits.drop(static_cast<uint16_t>(taken_by(entry)));
        *out++ = static_cast<uint8_t>(value_of(entry));
        return SymbolEnd::DONE;
    }
    const uint32_t low = static_cast<uint32_t>(held >> 1) & run.low_mask;
    const uint64_t distance_code = held >> run.match_head;
    const uint32_t distance_entry = look_up_from_chunk(distance_table, distance_code);
    uint64_t length_code = distance_code >> taken_by(distance_entry);
    if (!as_held) {
        bits.took(distance_code, run.match_head);
        bits.refill(next);
        bits.drop(static_cast<uint16_t>(taken_by(distance_entry)));
        length_code = bits.held();
    }
    const uint32_t length_entry = look_up_from_chunk(length_table, length_code);
    uint64_t rest = length_code >> taken_by(length_entry);
    uint32_t taken = taken_by(length_entry);  // since the distance's code
    uint32_t count = value_of(length_entry);
    if (count == run.long_length) {
        count += static_cast<uint32_t>(rest & 0xFF);
        rest >>= 8;
        taken += 8;
    }
    if (as_held) {
        taken += run.match_head + taken_by(distance_entry);
        if (taken > held_count) return SymbolEnd::CUT;
    }
    bits.took(rest, taken);
    const int16_t back = static_cast<int16_t>(value_of(distance_entry) + low);  // distance + 1
    if (__builtin_expect(back > 0 && count <= static_cast<uint32_t>(run.out_end - out), 1) &&
        copy_in_window(out, static_cast<uint16_t>(back), static_cast<uint16_t>(count), run.history)) {
        out += count;
        return SymbolEnd::DONE;
    }
    distance = static_cast<int16_t>(back - 1);
    length = static_cast<uint16_t>(count);
    return SymbolEnd::HANDED_BACK;
}

// The symbols whose bits all lie in the fetched chunk, as the main loop decodes them,
// with the bit reader and the place of the next byte in locals. A run stops before a
// symbol at the window's end or the member's size, and before one that needs a bit of
// the next chunk; a match it cannot copy within the window (one that reaches before the
// member's first byte or across an end of the window or past the size, or a distance
// no entry matches) it hands, with the bit reader, to copy_match_bytes, and stops after
// it.
//
// Each table index is one shift from the bits it comes from, and each symbol's refill
// is made within it: after one, at least 16 bits are held (a match takes at most 40 of
// 56 after it) and mostly far more. When fewer than a symbol's first bits are held, or
// near the chunk's end, the symbol is refilled before it instead, with the chunk's last
// bytes one at a time.
template <bool LITERAL_TREE>
void explode_run() {
    ChunkRun chunk = load_chunk_run(entry_header.uncompressed_size);
    ChunkBits bits(chunk);
    RunSettings run;
    run.out_end = chunk.out_end;
    run.history = chunk.history;
    run.low_mask = (1u << settings.low_distance_bits) - 1;
    run.match_head = 1u + settings.low_distance_bits;
    run.long_length = LONG_LENGTH_SYMBOL + settings.min_match_length;
    uint8_t* out = chunk.out;
    int16_t distance = 0;  // of a match handed back
    uint16_t handed_length = 0;
    SymbolEnd end;
    do {
        if (__builtin_expect(bits.has_room() && bits.held_count() >= HEAD_BITS, 1)) {
            end = explode_symbol<LITERAL_TREE, SymbolBits::REFILLED_WITHIN>(bits, out, run, distance, handed_length);
        } else {
            bits.refill_for(MATCH_BITS);  // whether the symbol's bits are all held, it tells itself
            end = explode_symbol<LITERAL_TREE, SymbolBits::AS_HELD>(bits, out, run, distance, handed_length);
        }
    } while (end == SymbolEnd::DONE && out < run.out_end);
    bits.store(chunk);
    chunk.out = out;
    store_chunk_run(chunk);
    if (end == SymbolEnd::HANDED_BACK) copy_match_bytes(distance, handed_length);
}

// A run for each way of reading literals, so that the hot loop does not ask.
void explode_from_chunk() {
    if (settings.literal_tree) {
        explode_run<true>();
    } else {
        explode_run<false>();
    }
}

#endif

}  // namespace

void clear_sf_tables() {
    memset(&literal_table, 0, sizeof literal_table);
    memset(&length_table, 0, sizeof length_table);
    memset(&distance_table, 0, sizeof distance_table);
}

void explode() {
    read_explode_tables();
    for (;;) {
        if (byte_source.input_exhausted) return;
        if (output_window.bytes_out >= entry_header.uncompressed_size) return;
        if (chunk_runs_enabled && byte_source.buffered >= CHUNK_ROOM && run_fits()) {
            explode_from_chunk();
            continue;
        }
        // The last bytes of a chunk: a symbol may need the next one fetched.
        if (read_bits(1) == 1) {
            const uint16_t literal =
                settings.literal_tree ? static_cast<uint16_t>(decode_sf_symbol(literal_table)) : read_bits(8);
            put_byte(static_cast<uint8_t>(literal));
        } else {
            copy_match();
        }
    }
}

}  // namespace unspool
