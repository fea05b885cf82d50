// The explode run on DOS (explode_run.h, chunk_run.h), in assembly: the compiler's 16-bit
// code takes about twice the instructions for the same loop.
#include <cstddef>
#include <cstdint>

#include "platform/runtime.h"
#include "unspool/chunk_run.h"
#include "unspool/dos/asm_chunk.h"
#include "unspool/entry_header.h"
#include "unspool/explode.h"
#include "unspool/explode_run.h"
#include "unspool/streams.h"

namespace unspool::exploding {

namespace {


// The symbols whose bits all lie in the fetched chunk, in assembly: the compiler's 16-bit
// code takes about twice the instructions for the same loop. It decodes what the lookups
// settle or the search finds, and copies matches that lie whole between the window's
// ends, and hands anything else back, part-decoded, to the code below: a distance that
// no entry matches, a copy that reaches back before the member's first byte, across an
// end of the window or up to the member's size, and a code or an extra byte that needs
// bits beyond the chunk.
struct AsmFrame {
    // Taken and given back.
    uint32_t bits;     // as ChunkRun keeps them, with whatever lies above the count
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
AsmFrame run;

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


// The stage numbers and the table layouts as the assembly below spells them.
static_assert(SF_LOOKUP_BITS == 8 && SF_MAX_BIT_LENGTH == 16 && SF_LOOKUP_MARK == 0x80);
static_assert(WINDOW_SIZE == 8193 && offsetof(SfEntry, value) == 2 && offsetof(RunConstants, refill_steps) == 34);
static_assert(sizeof(SfLengthGroup) == 8 && offsetof(SfLengthGroup, end) == 0 && offsetof(SfLengthGroup, size) == 2 &&
              offsetof(SfLengthGroup, last_top) == 4 && offsetof(SfLengthGroup, decodable) == 6);

// The constants the assembly spells, as assembler symbols (an asm statement takes at
// most 30 operands, and the run's own take most of them).
inline void define_constants() {
    asm volatile(
        ".set EX_REFILL_STEPS, %c[ex_refill_steps]\n\t"
        ".set EX_HELD_AFTER_REFILL, %c[ex_held_after_refill]\n\t"
        ".set EX_MAX_CODE_BITS, %c[ex_max_code_bits]\n\t"
        ".set EX_ONE_BIT, %c[ex_one_bit]\n\t"
        ".set EX_LOOKUP_MARK, %c[ex_lookup_mark]\n\t"
        ".set EX_LOOKUP_TAKEN, %c[ex_lookup_taken]\n\t"
        ".set EX_MATCH_HEAD_BITS, %c[ex_match_head_bits]\n\t"
        ".set EX_NO_HISTORY, %c[ex_no_history]\n\t"
        ".set EX_WINDOW_SIZE, %c[ex_window_size]\n\t"
        ".set EX_LONG_LENGTH_SYMBOL, %c[ex_long_length_symbol]\n\t"
        ".set EX_BYTE_BITS, %c[ex_byte_bits]\n\t"
        ".set EX_LOOKUP_BITS, %c[ex_lookup_bits]\n\t"
        ".set EX_RUN_ENDED, %c[ex_run_ended]\n\t"
        ".set EX_RUN_LITERAL, %c[ex_run_literal]\n\t"
        ".set EX_RUN_DISTANCE, %c[ex_run_distance]\n\t"
        ".set EX_RUN_LENGTH, %c[ex_run_length]\n\t"
        ".set EX_RUN_COPY, %c[ex_run_copy]\n\t"
        ".set EX_RUN_EXTRA, %c[ex_run_extra]\n\t"
        ".set EX_NOT_DECODABLE, %c[ex_not_decodable]\n\t"
        ".set EX_GROUP_DECODABLE, %c[ex_group_decodable]\n\t"
        ".set EX_GROUP_LAST_TOP, %c[ex_group_last_top]\n\t"
        ".set EX_GROUP_SIZE, %c[ex_group_size]\n\t"
        ".set EX_WORD_BYTES, %c[ex_word_bytes]\n\t"
        ".set EX_ENTRY_VALUE, %c[ex_entry_value]"
        :
        : [ex_refill_steps] "i"(offsetof(RunConstants, refill_steps)), [ex_held_after_refill] "i"(24),
          [ex_max_code_bits] "i"(SF_MAX_BIT_LENGTH), [ex_one_bit] "i"(1),
          [ex_lookup_mark] "i"(SF_LOOKUP_MARK), [ex_lookup_taken] "i"(SF_LOOKUP_TAKEN),
          [ex_match_head_bits] "i"(7 + SF_MAX_BIT_LENGTH), [ex_no_history] "i"(0),
          [ex_window_size] "i"(WINDOW_SIZE), [ex_long_length_symbol] "i"(LONG_LENGTH_SYMBOL),
          [ex_byte_bits] "i"(8), [ex_lookup_bits] "i"(SF_LOOKUP_BITS), [ex_run_ended] "i"(RUN_ENDED),
          [ex_run_literal] "i"(RUN_LITERAL), [ex_run_distance] "i"(RUN_DISTANCE),
          [ex_run_length] "i"(RUN_LENGTH), [ex_run_copy] "i"(RUN_COPY), [ex_run_extra] "i"(RUN_EXTRA),
          [ex_not_decodable] "i"(0), [ex_group_decodable] "i"(offsetof(SfLengthGroup, decodable)),
          [ex_group_last_top] "i"(offsetof(SfLengthGroup, last_top)),
          [ex_group_size] "i"(offsetof(SfLengthGroup, size)), [ex_word_bytes] "i"(sizeof(uint16_t)),
          [ex_entry_value] "i"(offsetof(SfEntry, value)));
}

// Takes whole bytes of the chunk at SI into EBX until at least 24 bits are held (DL):
// four are loaded and only the whole ones that fit are counted, so the bits above the
// count are those of the next untaken byte, and the next load puts the same bits in the
// same place. EDX's upper bits are 0.
#define UNSPOOL_REFILL                       \
    "movl (%%si), %%eax\n\t"                 \
    "movb %%dl, %%cl\n\t"                    \
    "shll %%cl, %%eax\n\t"                   \
    "orl %%eax, %%ebx\n\t"                   \
    "addw %c[constants]+EX_REFILL_STEPS(,%%edx,2), %%si\n\t"     \
    "orb $EX_HELD_AFTER_REFILL, %%dl\n\t"

void run_symbols() {
    define_constants();
    asm volatile(
        "movl %[bits], %%ebx\n\t"
        "movzwl %[count], %%edx\n\t"
        "movzwl %[in], %%esi\n\t"
        "movzwl %[out], %%edi\n"
        // A symbol: at least 17 bits for the flag and a literal's code, long or not; a
        // match takes at least 23 after its flag, for the low distance bits and the
        // distance's code, long or not, and then a length code of up to 8 bits.
        "1:\n\t"
        "cmpb $EX_MAX_CODE_BITS, %%dl\n\t"
        "ja 2f\n\t"
        UNSPOOL_REFILL
        "2:\n\t"
        "shrl $EX_ONE_BIT, %%ebx\n\t"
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
        "addb $EX_LOOKUP_MARK, %%dl\n\t"
        "testb $EX_LOOKUP_TAKEN, %%cl\n\t"
        "jz 51f\n\t"
        "movb %c[literals_table]+%c[lookup_value](,%%eax,2), %%al\n\t"
        "jmp 4b\n"
        "51:\n\t"
        "movl %[literals_table], %%ebp\n\t"
        "calll 40f\n\t"
        "movb %%ah, %%cl\n\t"
        "shrb $EX_ONE_BIT, %%cl\n\t"
        "jz 20f\n\t"
        "shrl %%cl, %%ebx\n\t"
        "subb %%cl, %%dl\n\t"
        "decw %%ax\n\t"
        "jmp 4b\n"
        // A match: the low distance bits, then the high part through its table, whose
        // lookup gives distance + 1 less the low bits.
        "5:\n\t"
        "cmpb $EX_MATCH_HEAD_BITS, %%dl\n\t"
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
        "cmpw $EX_NO_HISTORY, %[history]\n\t"
        "je 23f\n\t"
        "addw $EX_WINDOW_SIZE, %%ax\n\t"
        "addw %%cx, %%ax\n\t"
        "cmpw %[window_end], %%ax\n\t"
        "ja 23f\n\t"
        "subw %%cx, %%ax\n\t"
        "jmp 8b\n"
        // A distance that matches no entry (its bits are taken), or a long code; after a
        // long code the length may need a refill.
        "60:\n\t"
        "addb $EX_LOOKUP_MARK, %%dl\n\t"
        "testb $EX_LOOKUP_TAKEN, %%cl\n\t"
        "jz 61f\n\t"
        "addw %c[distances_table]+%c[lookup_value](,%%eax,2), %%bp\n\t"
        "jmp 22f\n"
        "61:\n\t"
        "pushl %%ebp\n\t"
        "movl %[distances_table], %%ebp\n\t"
        "calll 40f\n\t"
        "popl %%ebp\n\t"
        "movb %%ah, %%cl\n\t"
        "shrb $EX_ONE_BIT, %%cl\n\t"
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
        "cmpb $EX_LOOKUP_BITS, %%dl\n\t"
        "jae 14b\n\t"
        "cmpw %[refill_limit], %%si\n\t"
        "jae 22f\n\t"
        UNSPOOL_REFILL
        "jmp 14b\n"
        // The long-length symbol (its bits are taken), a length that matches no entry
        // (the same), or a long code, which may need a refill.
        "70:\n\t"
        "addb $EX_LOOKUP_MARK, %%dl\n\t"
        "testb $EX_LOOKUP_TAKEN, %%cl\n\t"
        "jz 71f\n\t"
        "movw %c[lengths_table]+%c[lookup_value](,%%eax,2), %%cx\n\t"
        "cmpw %[long_length], %%cx\n\t"
        "jne 7b\n\t"
        "jmp 73f\n"
        "71:\n\t"
        "cmpb $EX_MAX_CODE_BITS, %%dl\n\t"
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
        "shrb $EX_ONE_BIT, %%cl\n\t"
        "jz 22f\n\t"
        "shrl %%cl, %%ebx\n\t"
        "subb %%cl, %%dl\n\t"
        "decw %%ax\n\t"
        "cbtw\n\t"
        "movw %%ax, %%cx\n\t"
        "addw %[long_length], %%cx\n\t"
        "subw $EX_LONG_LENGTH_SYMBOL, %%cx\n\t"
        "cmpw $EX_LONG_LENGTH_SYMBOL, %%ax\n\t"
        "jne 7b\n"
        // CX is the length less the extra byte.
        "73:\n\t"
        "cmpb $EX_BYTE_BITS, %%dl\n\t"
        "jae 74f\n\t"
        "cmpw %[refill_limit], %%si\n\t"
        "jae 26f\n\t"
        "movw %%cx, %[length]\n\t"
        UNSPOOL_REFILL
        "movw %[length], %%cx\n"
        "74:\n\t"
        "movzbw %%bl, %%ax\n\t"
        "addw %%ax, %%cx\n\t"
        "shrl $EX_BYTE_BITS, %%ebx\n\t"
        "subb $EX_BYTE_BITS, %%dl\n\t"
        "jmp 7b\n"
        // Handed back.
        "25:\n\t"
        "subw %%cx, %%di\n"
        "23:\n\t"
        "movw $EX_RUN_COPY, %[stage]\n\t"
        "movw %%cx, %[length]\n\t"
        "jmp 31f\n"
        "26:\n\t"
        "movw $EX_RUN_EXTRA, %[stage]\n\t"
        "movw %%cx, %[length]\n\t"
        "jmp 31f\n"
        "20:\n\t"
        "movw $EX_RUN_LITERAL, %[stage]\n\t"
        "jmp 31f\n"
        "21:\n\t"
        "movw $EX_RUN_DISTANCE, %[stage]\n\t"
        "jmp 31f\n"
        "22:\n\t"
        "movw $EX_RUN_LENGTH, %[stage]\n\t"
        "jmp 31f\n"
        "30:\n\t"
        "movw $EX_RUN_ENDED, %[stage]\n\t"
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
        "shrl $EX_LOOKUP_BITS, %%ebx\n\t"
        "movl $EX_LOOKUP_BITS, %%ecx\n"
        "41:\n\t"
        "incw %%cx\n\t"
        "shrl $EX_ONE_BIT, %%ebx\n\t"
        "rclw $EX_ONE_BIT, %%ax\n\t"
        "cmpb $EX_NOT_DECODABLE, %c[groups]+EX_GROUP_DECODABLE(%%ebp,%%ecx,8)\n\t"
        "je 42f\n\t"
        "pushw %%ax\n\t"
        "subw %c[groups]+EX_GROUP_LAST_TOP(%%ebp,%%ecx,8), %%ax\n\t"
        "andw %c[constants](,%%ecx,2), %%ax\n\t"
        "cmpw %c[groups]+EX_GROUP_SIZE(%%ebp,%%ecx,8), %%ax\n\t"
        "jb 43f\n\t"
        "popw %%ax\n"
        "42:\n\t"
        "cmpb %c[max_length](%%ebp), %%cl\n\t"
        "jae 44f\n\t"
        "cmpb $EX_MAX_CODE_BITS, %%cl\n\t"
        "jb 41b\n"
        // No entry matches: -1 after this many bits.
        "44:\n\t"
        "xorw %%ax, %%ax\n\t"
        "jmp 45f\n"
        // Found, `back` entries before the group's last: unless the group has more
        // entries than codes, the entry is that one.
        "43:\n\t"
        "movw %%ax, (%%esp)\n\t"  // `back` in place of the bits read
        "movw %c[groups]+EX_GROUP_SIZE(%%ebp,%%ecx,8), %%ax\n\t"
        "decw %%ax\n\t"
        "cmpw %c[constants](,%%ecx,2), %%ax\n\t"
        "ja 47f\n\t"
        "movw %c[groups](%%ebp,%%ecx,8), %%ax\n\t"
        "decw %%ax\n\t"
        "subw (%%esp), %%ax\n\t"
        "addl $EX_WORD_BYTES, %%esp\n\t"
        "movzwl %%ax, %%eax\n\t"
        "movzbw EX_ENTRY_VALUE(%%ebp,%%eax,4), %%ax\n\t"
        "incw %%ax\n"
        "45:\n\t"
        "movb %%cl, %%ch\n\t"
        "shlb $EX_ONE_BIT, %%ch\n\t"
        "orb %%ch, %%ah\n\t"
        "popl %%ebx\n\t"
        "retl\n"
        "47:\n\t"
        "addl $EX_WORD_BYTES, %%esp\n\t"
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

}  // namespace

const uint16_t EXPLODE_RUN_ROOM = CHUNK_ROOM;

bool explode_run(HandedBack& handed_back) {
    if (!run_fits()) return false;
    ChunkRun chunk = load_chunk_run(entry_header.uncompressed_size);
    take_chunk(run, chunk, CHUNK_ROOM);
    run.refill_limit = static_cast<uint16_t>(address_of(chunk.in_end) - 3);
    run.low_bits = settings.low_distance_bits;
    run.low_mask = static_cast<uint16_t>((1u << settings.low_distance_bits) - 1);
    run.long_length = static_cast<uint16_t>(LONG_LENGTH_SYMBOL + settings.min_match_length);
    run_symbols();

    // The run has taken a symbol's flag bit at least: it starts on one without a test.
    give_back_chunk(run, chunk);
    store_chunk_run(chunk);
    handed_back = HandedBack{run.stage, run.low_or_back, run.length};
    return true;
}

// Without a literal table the run looks literals up all the same, in a lookup that gives
// the 8 bits as they come. The table's entries, which such a member does not use, keep
// what they held; the next member with a literal table builds its own lookup.
void note_explode_tables_built() {
    if (settings.literal_tree) return;
    memset(literal_table.lookup_bits, 8, sizeof literal_table.lookup_bits);
    for (uint16_t v = 0; v < 256; ++v) literal_table.lookup_value[v] = v;
}

}  // namespace unspool::exploding
