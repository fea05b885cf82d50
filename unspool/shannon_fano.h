// The Shannon-Fano decoding tables of the imploding method: a flat list of entries
// sorted by code length, with the codes bit-reversed so that they compare directly with
// bits as read_bits delivers them (least significant first).
#pragma once

#include <cstdint>

#include "unspool/streams.h"

namespace unspool {

struct SfEntry {
    uint16_t code;       // the code, all sixteen bits reversed: its first bit is bit 0
    uint8_t value;       // the symbol: the entry's position in the description
    uint8_t bit_length;  // 1 to 16 (0 only in an entry no description has reached)
};
static_assert(sizeof(SfEntry) == 4, "a table entry is four bytes");

constexpr uint16_t SF_TABLE_ROOM = 257;
constexpr uint16_t SF_MAX_BIT_LENGTH = 16;

// Symbols whose decoding the first SF_LOOKUP_BITS bits settle are looked up whole: for
// each value of those bits (the first at bit 0), how many of them the symbol takes
// (lookup_bits; 0 when more bits are needed) and the symbol in the form its decoder uses
// it (lookup_value: the symbol shifted left by value_shift, plus value_add, in 16 bits;
// -1 where the bits match no entry). Entries the decoder wants to see apart have
// SF_LOOKUP_MARK added to their bits: those that need more bits, those that match no
// entry, and the form's marked symbol (the length symbol that an extra byte follows).
constexpr uint16_t SF_LOOKUP_BITS = 8;
constexpr uint8_t SF_LOOKUP_MARK = 0x80;
constexpr uint8_t SF_LOOKUP_TAKEN = SF_LOOKUP_MARK - 1;

// The form in which a table's lookup holds its symbols.
struct SfValueForm {
    uint8_t shift;
    uint16_t add;
    int16_t marked_symbol;  // looked up with SF_LOOKUP_MARK; -1 for none
};
constexpr SfValueForm SF_PLAIN_SYMBOLS{0, 0, -1};

// Where the entries of one code length lie once the table is sorted, so that a symbol is
// found by arithmetic rather than by a scan. Within a length the codes of successive
// entries step down by one, so the entry that matches a code read is found from its
// distance to the group's last entry.
struct SfLengthGroup {
    uint16_t end;           // index after the group's last entry
    uint16_t size;          // entries of this length
    uint16_t last_top;      // code of the group's last entry, top bit_length bits
    bool decodable;         // false when those codes carry stray low bits and so match nothing
};

// The bits of every byte in reverse order.
struct ByteReversal {
    uint8_t of[256];
};
constexpr ByteReversal make_byte_reversal() {
    ByteReversal r{};
    for (uint16_t v = 0; v < 256; ++v) {
        uint8_t reversed = 0;
        for (uint16_t bit = 0; bit < 8; ++bit)
            if (v & (1u << bit)) reversed = static_cast<uint8_t>(reversed | (0x80u >> bit));
        r.of[v] = reversed;
    }
    return r;
}
inline constexpr ByteReversal BYTE_REVERSAL = make_byte_reversal();

struct ShannonFanoTable {
    SfEntry entries[SF_TABLE_ROOM];
    int16_t count;  // entries in use: 256 for literals, 64 for lengths and distances
    uint8_t max_bit_length;  // bit_length of the last entry
    SfLengthGroup groups[SF_MAX_BIT_LENGTH + 1];  // by bit_length; [0] unused
    SfValueForm form;
    uint8_t lookup_bits[1u << SF_LOOKUP_BITS];
    uint16_t lookup_value[1u << SF_LOOKUP_BITS];
};

// Reads one table description from the bit reader and builds `table` for `count` symbols:
// read_sf_lengths, sort_sf_table, assign_sf_codes (which reverses each code as it goes),
// then the lookup, whose values take `form`.
void build_sf_table(ShannonFanoTable& table, int16_t count, SfValueForm form = SF_PLAIN_SYMBOLS);

// True when the codes fill the code space exactly, as every sound description's do. Then
// they are those of a prefix code, no two alike: each value of the lookup's bits begins
// with one code that the lookup settles, or begins longer codes.
bool sf_codes_complete(const ShannonFanoTable& table);

// decode_sf_symbol where the lookup does not settle the symbol: `taken` bits (0 or
// SF_LOOKUP_BITS), `first_bits` as read, are already taken.
int16_t search_sf_symbol(const ShannonFanoTable& table, uint16_t taken, uint16_t first_bits);

// The symbol a lookup value stands for.
UNSPOOL_HOT int16_t sf_symbol_of(const ShannonFanoTable& table, uint16_t value) {
    return static_cast<int16_t>(static_cast<int16_t>(value - table.form.add) >> table.form.shift);
}

// The symbol whose code matches the next bits of the stream, or -1 when none does. Reads
// exactly the bits a scan of the sorted table one bit at a time would read.
UNSPOOL_HOT int16_t decode_sf_symbol(const ShannonFanoTable& table) {
    uint16_t first_bits;
    if (!peek_bits(SF_LOOKUP_BITS, first_bits)) return search_sf_symbol(table, 0, 0);  // a fetch is due
    const uint16_t taken = table.lookup_bits[first_bits] & SF_LOOKUP_TAKEN;
    if (taken == 0) {
        drop_bits(SF_LOOKUP_BITS);
        return search_sf_symbol(table, SF_LOOKUP_BITS, first_bits);
    }
    drop_bits(taken);
    return sf_symbol_of(table, table.lookup_value[first_bits]);
}

// All sixteen bits of a code in reverse order, and the low n of them so.
UNSPOOL_HOT uint16_t reverse_16(uint16_t v) {
    return static_cast<uint16_t>(BYTE_REVERSAL.of[v & 0xFF] << 8 | BYTE_REVERSAL.of[v >> 8]);
}
UNSPOOL_HOT uint16_t reverse_low_bits(uint16_t v, uint16_t n) { return static_cast<uint16_t>(reverse_16(v) >> (16 - n)); }

// The entry of length n whose code is the n bits read so far (the first most
// significant), or -1 when none is.
UNSPOOL_HOT int16_t match_in_group(const ShannonFanoTable& table, uint16_t n, uint32_t read_so_far) {
    const SfLengthGroup& group = table.groups[n];
    if (group.size > 0 && group.decodable) {
        const uint32_t mask = (1u << n) - 1;
        uint32_t back = (read_so_far - group.last_top) & mask;  // entries before the last
        if (back < group.size) {
            // More entries than codes of this length repeat the codes every 2^n entries;
            // the search meets the one nearest the table's start first.
            back += ((group.size - 1 - back) >> n) << n;
            return table.entries[group.end - 1 - back].value;
        }
    }
    return -1;
}

}  // namespace unspool
