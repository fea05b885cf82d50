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

void copy_match() {
    const uint16_t low = read_bits(settings.low_distance_bits);
    const uint16_t high = static_cast<uint16_t>(decode_sf_symbol(distance_table));
    const int16_t distance = static_cast<int16_t>(static_cast<uint16_t>(high << settings.low_distance_bits) | low);
    const int16_t length_symbol = decode_sf_symbol(length_table);
    uint16_t length = static_cast<uint16_t>(length_symbol + settings.min_match_length);
    if (length_symbol == LONG_LENGTH_SYMBOL) length = static_cast<uint16_t>(length + read_bits(8));
    if (distance >= 0) {
        copy_back(static_cast<uint16_t>(distance + 1), length);
    } else {
        copy_earlier_output(output_window.bytes_out - distance - 1, length);
    }
}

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
        if (byte_source.buffered >= ChunkBits::ROOM) {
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
