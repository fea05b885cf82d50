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

#include "platform/runtime.h"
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

void read_explode_tables() {
    const uint16_t flags = entry_header.flags;
    settings.low_distance_bits = (flags & FLAG_8K_DICTIONARY) ? 7 : 6;
    settings.literal_tree = (flags & FLAG_LITERAL_TREE) != 0;
    settings.min_match_length = settings.literal_tree ? 3 : 2;
    if (settings.literal_tree) build_sf_table(literal_table, LITERAL_SYMBOLS);
    build_sf_table(length_table, LENGTH_SYMBOLS);
    build_sf_table(distance_table, DISTANCE_SYMBOLS);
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
// code takes about twice the instructions for the same loop. It decodes what the first
// look of each table settles and copies matches that lie whole between the window's ends,
// and hands anything else back, part-decoded, to the code below: a code longer than the
// lookup, a distance that no entry matches, a copy that reaches back before the member's
// first byte or across an end of the window.
struct ChunkRun {
    // Taken and given back.
    uint32_t bits;     // as ChunkBits keeps them
    uint16_t count;
    uint16_t in;       // address of the next untaken byte of the chunk
    uint16_t out;      // address in the window of the next byte to produce
    // Taken.
    uint16_t in_limit;   // a symbol starts only below it
    uint16_t out_limit;  // the window's end, or where the member's size is reached
    uint16_t window_start;
    uint16_t window_end;
    uint16_t history;    // nonzero once the window has been filled: its older bytes are the member's
    uint16_t low_bits;
    uint16_t low_mask;
    uint16_t min_length;
    uint16_t plain_literals;  // nonzero without a literal table
    // Given back: how far the symbol in hand got (RUN_*), and its parts so far.
    uint16_t stage;
    uint16_t low_or_distance;
    uint16_t length;
};
ChunkRun run;

// The bytes a symbol of the run may read: its first refill takes at most 3 bytes, the
// 24 bits held then cover everything up to its second, which loads 4 from there.
constexpr uint16_t CHUNK_ROOM = 7;

enum RunStage : uint16_t {
    RUN_ENDED = 0,         // between symbols: a limit was reached
    RUN_LITERAL = 1,       // the literal's code is next
    RUN_DISTANCE = 2,      // the low distance bits are read; the distance code is next
    RUN_LENGTH = 3,        // the distance is known; the length code is next
    RUN_COPY = 4,          // distance and length are known; the copy is to be made
};

void run_symbols() {
    asm volatile(
        "movl %[bits], %%ebx\n\t"
        "movzwl %[count], %%edx\n\t"
        "movw %[in], %%si\n\t"
        "movw %[out], %%di\n"
        // A symbol: at least 24 bits, 4 bytes loaded at a time.
        "1:\n\t"
        "cmpb $24, %%dl\n\t"
        "ja 2f\n\t"
        "movl (%%si), %%eax\n\t"
        "movb %%dl, %%cl\n\t"
        "shll %%cl, %%eax\n\t"
        "orl %%eax, %%ebx\n\t"
        "movw %%dx, %%cx\n\t"
        "xorw $31, %%cx\n\t"
        "shrw $3, %%cx\n\t"
        "addw %%cx, %%si\n\t"
        "orb $24, %%dl\n"
        "2:\n\t"
        "shrl $1, %%ebx\n\t"
        "decb %%dl\n\t"
        "jnc 5f\n\t"
        // A literal.
        "cmpw $0, %[plain]\n\t"
        "jne 3f\n\t"
        "movzbl %%bl, %%eax\n\t"
        "movw %c[literals](,%%eax,2), %%ax\n\t"
        "movb %%ah, %%cl\n\t"
        "shrb $1, %%cl\n\t"
        "jz 20f\n\t"
        "shrl %%cl, %%ebx\n\t"
        "subb %%cl, %%dl\n\t"
        "decw %%ax\n\t"
        "stosb\n\t"
        "cmpw %[out_limit], %%di\n\t"
        "jae 30f\n\t"
        "cmpw %[in_limit], %%si\n\t"
        "jb 1b\n\t"
        "jmp 30f\n"
        "3:\n\t"
        "movb %%bl, %%al\n\t"
        "shrl $8, %%ebx\n\t"
        "subb $8, %%dl\n\t"
        "stosb\n\t"
        "cmpw %[out_limit], %%di\n\t"
        "jae 30f\n\t"
        "cmpw %[in_limit], %%si\n\t"
        "jb 1b\n\t"
        "jmp 30f\n"
        // A match: the low distance bits, then the high part through its table.
        "5:\n\t"
        "movw %%bx, %%bp\n\t"
        "andw %[low_mask], %%bp\n\t"
        "movb %[low_bits], %%cl\n\t"
        "shrl %%cl, %%ebx\n\t"
        "subb %%cl, %%dl\n\t"
        "movzbl %%bl, %%eax\n\t"
        "movw %c[distances](,%%eax,2), %%ax\n\t"
        "movb %%ah, %%cl\n\t"
        "shrb $1, %%cl\n\t"
        "jz 21f\n\t"
        "shrl %%cl, %%ebx\n\t"
        "subb %%cl, %%dl\n\t"
        "decw %%ax\n\t"
        "cbtw\n\t"
        "movb %[low_bits], %%cl\n\t"
        "shlw %%cl, %%ax\n\t"
        "orw %%ax, %%bp\n\t"
        // The length, after another refill.
        "cmpb $24, %%dl\n\t"
        "ja 6f\n\t"
        "movl (%%si), %%eax\n\t"
        "movb %%dl, %%cl\n\t"
        "shll %%cl, %%eax\n\t"
        "orl %%eax, %%ebx\n\t"
        "movw %%dx, %%cx\n\t"
        "xorw $31, %%cx\n\t"
        "shrw $3, %%cx\n\t"
        "addw %%cx, %%si\n\t"
        "orb $24, %%dl\n"
        "6:\n\t"
        "movzbl %%bl, %%eax\n\t"
        "movw %c[lengths](,%%eax,2), %%ax\n\t"
        "movb %%ah, %%cl\n\t"
        "shrb $1, %%cl\n\t"
        "jz 22f\n\t"
        "shrl %%cl, %%ebx\n\t"
        "subb %%cl, %%dl\n\t"
        "decw %%ax\n\t"
        "cbtw\n\t"
        "movw %%ax, %%cx\n\t"
        "addw %[min_length], %%cx\n\t"
        "cmpb $63, %%al\n\t"
        "jne 7f\n\t"
        "movzbw %%bl, %%ax\n\t"
        "addw %%ax, %%cx\n\t"
        "shrl $8, %%ebx\n\t"
        "subb $8, %%dl\n"
        // The copy: BP the distance, CX the length; the source is distance + 1 back.
        "7:\n\t"
        "testw %%bp, %%bp\n\t"
        "js 23f\n\t"
        "movw %%di, %%ax\n\t"
        "subw %[window_start], %%ax\n\t"
        "cmpw %%bp, %%ax\n\t"
        "jbe 9f\n\t"
        "movw %%di, %%ax\n\t"
        "subw %%bp, %%ax\n\t"
        "decw %%ax\n\t"
        "jmp 8f\n"
        // Behind the window's start: the same bytes at its far end, when it has them.
        "9:\n\t"
        "cmpw $0, %[history]\n\t"
        "je 23f\n\t"
        "movw %%di, %%ax\n\t"
        "subw %%bp, %%ax\n\t"
        "addw %[window_size_less_1], %%ax\n\t"
        "addw %%cx, %%ax\n\t"
        "cmpw %[window_end], %%ax\n\t"
        "ja 24f\n\t"
        "subw %%cx, %%ax\n"
        "8:\n\t"
        "addw %%cx, %%di\n\t"
        "cmpw %[window_end], %%di\n\t"
        "ja 25f\n\t"
        "subw %%cx, %%di\n\t"
        "xchgw %%ax, %%si\n\t"
        "rep movsb\n\t"
        "movw %%ax, %%si\n\t"
        "cmpw %[out_limit], %%di\n\t"
        "jae 30f\n\t"
        "cmpw %[in_limit], %%si\n\t"
        "jb 1b\n\t"
        "jmp 30f\n"
        // Handed back.
        "24:\n\t"
        "subw %%cx, %%ax\n\t"
        "jmp 23f\n"
        "25:\n\t"
        "subw %%cx, %%di\n"
        "23:\n\t"
        "movw %[run_copy], %[stage]\n\t"
        "movw %%cx, %[length]\n\t"
        "jmp 31f\n"
        "20:\n\t"
        "movw %[run_literal], %[stage]\n\t"
        "jmp 31f\n"
        "21:\n\t"
        "movw %[run_distance], %[stage]\n\t"
        "jmp 31f\n"
        "22:\n\t"
        "movw %[run_length], %[stage]\n\t"
        "jmp 31f\n"
        "30:\n\t"
        "movw %[run_ended], %[stage]\n"
        "31:\n\t"
        "movw %%bp, %[low_or_distance]\n\t"
        "movl %%ebx, %[bits]\n\t"
        "movw %%dx, %[count]\n\t"
        "movw %%si, %[in]\n\t"
        "movw %%di, %[out]"
        : [bits] "+m"(run.bits), [count] "+m"(run.count), [in] "+m"(run.in), [out] "+m"(run.out),
          [stage] "=m"(run.stage), [low_or_distance] "=m"(run.low_or_distance), [length] "=m"(run.length)
        : [in_limit] "m"(run.in_limit), [out_limit] "m"(run.out_limit), [window_start] "m"(run.window_start),
          [window_end] "m"(run.window_end), [history] "m"(run.history), [low_bits] "m"(run.low_bits),
          [low_mask] "m"(run.low_mask), [min_length] "m"(run.min_length), [plain] "m"(run.plain_literals),
          [window_size_less_1] "i"(WINDOW_SIZE - 1), [literals] "i"(literal_table.lookup), [lengths] "i"(length_table.lookup),
          [distances] "i"(distance_table.lookup), [run_ended] "i"(RUN_ENDED), [run_literal] "i"(RUN_LITERAL),
          [run_distance] "i"(RUN_DISTANCE), [run_length] "i"(RUN_LENGTH), [run_copy] "i"(RUN_COPY)
        : "eax", "ebx", "ecx", "edx", "esi", "edi", "ebp", "memory", "cc");
}

void explode_from_chunk() {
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
    run.low_bits = settings.low_distance_bits;
    run.low_mask = static_cast<uint16_t>((1u << settings.low_distance_bits) - 1);
    run.min_length = settings.min_match_length;
    run.plain_literals = !settings.literal_tree;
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
    switch (run.stage) {
    case RUN_LITERAL:
        put_byte(static_cast<uint8_t>(decode_sf_symbol(literal_table)));
        break;
    case RUN_DISTANCE: {
        const int16_t distance = match_distance(run.low_or_distance);
        copy_match_bytes(distance, match_length());
        break;
    }
    case RUN_LENGTH:
        copy_match_bytes(static_cast<int16_t>(run.low_or_distance), match_length());
        break;
    case RUN_COPY:
        copy_match_bytes(static_cast<int16_t>(run.low_or_distance), run.length);
        break;
    default:
        break;
    }
}

#else

constexpr uint16_t CHUNK_ROOM = ChunkBits::ROOM;

// decode_sf_symbol for a bit reader held in locals, which must hold the longest code.
UNSPOOL_HOT int16_t decode_from_chunk(ChunkBits& bits, const ShannonFanoTable& table) {
    const uint16_t first_bits = bits.peek(SF_LOOKUP_BITS);
    const uint16_t found = table.lookup[first_bits];
    const uint16_t taken = found >> SF_LOOKUP_SHIFT;
    if (taken == 0) {
        // A code longer than the lookup: rare, so through the bit reader itself.
        bits.drop(SF_LOOKUP_BITS);
        bits.store();
        const int16_t symbol = search_sf_symbol(table, SF_LOOKUP_BITS, first_bits);
        bits.load();
        return symbol;
    }
    bits.drop(taken);
    return static_cast<int16_t>((found & SF_LOOKUP_SYMBOL_MASK) - 1);
}

// The symbols whose bits all lie in the fetched chunk, up to the member's size: as the
// main loop decodes them, with the bit reader in locals.
void explode_from_chunk() {
    ChunkBits bits;
    const int32_t size = entry_header.uncompressed_size;
    const bool literal_tree = settings.literal_tree;
    const uint16_t low_distance_bits = settings.low_distance_bits;
    const uint16_t min_match_length = settings.min_match_length;
    do {
        bits.refill();
        if (bits.take(1) == 1) {
            const uint16_t literal =
                literal_tree ? static_cast<uint16_t>(decode_from_chunk(bits, literal_table)) : bits.take(8);
            put_byte(static_cast<uint8_t>(literal));
            continue;
        }
        const uint16_t low = bits.take(low_distance_bits);
        const uint16_t high = static_cast<uint16_t>(decode_from_chunk(bits, distance_table));
        const int16_t distance = static_cast<int16_t>(static_cast<uint16_t>(high << low_distance_bits) | low);
        bits.refill();
        const int16_t length_symbol = decode_from_chunk(bits, length_table);
        uint16_t length = static_cast<uint16_t>(length_symbol + min_match_length);
        if (length_symbol == LONG_LENGTH_SYMBOL) {
            bits.refill();  // a long length code may have left fewer than 8 bits
            length = static_cast<uint16_t>(length + bits.take(8));
        }
        if (distance >= 0) {
            copy_back(static_cast<uint16_t>(distance + 1), length);
        } else {
            copy_earlier_output(output_window.bytes_out - distance - 1, length);
        }
    } while (bits.has_room() && output_window.bytes_out < size);
    bits.store();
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
        if (byte_source.buffered >= CHUNK_ROOM) {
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
