// Format notes.
//
// A description is one byte (the number of description bytes less one) and then that
// many bytes, each a bit length less one (low nibble) and a repeat count less one (high
// nibble), giving lengths to successive symbols from 0. It is a whole number of bytes,
// so the data after it starts on a byte boundary. Symbols past the table's count are
// ignored; entries a short description does not reach keep what the table held.
//
// Codes are handed out from the longest end of the sorted table: a code of length L
// occupies the top L bits of a 16-bit value, and the value grows, with 16-bit wrap, by
// 2^(16-L) from one entry to the one before. Damaged descriptions can over- or under-
// fill the code space; the codes are still those that arithmetic gives, and a code
// whose low bits are not zero (an under-filled longer length) can never be matched.
#include "unspool/shannon_fano.h"

#include <cstddef>

#include "platform/runtime.h"
#include "unspool/streams.h"

namespace unspool {

namespace {

// What a description gives: the bit length of each entry it reaches, and how many
// entries it gives each length.
struct SfDescription {
    uint16_t described;  // entries reached, at most the table's count
    uint16_t lengths_used[SF_MAX_BIT_LENGTH + 1];
    uint8_t bit_length[SF_TABLE_ROOM];
};

// Reads the description one byte a step, since each is a whole byte: the bit length less
// one in the low nibble, the repeat count less one in the high.
void read_sf_lengths(uint16_t count, SfDescription& d) {
    const uint16_t description_bytes = read_bits(8) + 1;
    uint16_t k = 0;
    for (uint16_t i = 0; i < description_bytes; ++i) {
        const uint16_t byte = read_bits(8);
        if (k >= count) continue;  // the surplus is read and ignored
        const uint8_t bit_length = static_cast<uint8_t>((byte & 0x0F) + 1);
        uint16_t repeat = (byte >> 4) + 1;
        if (repeat > count - k) repeat = count - k;
        d.lengths_used[bit_length] += repeat;
        for (; repeat > 0; --repeat) d.bit_length[k++] = bit_length;
    }
    d.described = k;
}

// The entries of a description that reached all of them, sorted: the values come in
// ascending order, so one stable placement by bit_length does it.
void place_sorted_sf_entries(ShannonFanoTable& table, const SfDescription& d) {
    uint16_t start[SF_MAX_BIT_LENGTH + 1];
    uint16_t next = 0;
    for (uint16_t n = 1; n <= SF_MAX_BIT_LENGTH; ++n) {
        start[n] = next;
        next = static_cast<uint16_t>(next + d.lengths_used[n]);
    }
    for (uint16_t v = 0; v < d.described; ++v) {
        SfEntry& entry = table.entries[start[d.bit_length[v]]++];
        entry.value = static_cast<uint8_t>(v);
        entry.bit_length = d.bit_length[v];
    }
}

// Sorts by bit_length, then value. Entries equal in both are alike once codes are
// assigned, so any sort that orders by the two gives the same table; a counting sort
// takes a few passes over the entries: by value (only when the values are not in order
// already, as they are after a description that reaches every entry), then, keeping that
// order, by bit_length.
SfEntry sort_room[SF_TABLE_ROOM];

void sort_sf_table(ShannonFanoTable& table) {
    const uint16_t count = table.count > 0 ? static_cast<uint16_t>(table.count) : 0;
    SfEntry* entries = table.entries;
    bool values_in_order = true;
    for (uint16_t i = 1; i < count; ++i)
        if (entries[i].value < entries[i - 1].value) values_in_order = false;
    if (!values_in_order) {
        uint16_t start[257] = {};
        for (uint16_t i = 0; i < count; ++i) ++start[entries[i].value + 1];
        for (uint16_t v = 1; v < 257; ++v) start[v] += start[v - 1];
        for (uint16_t i = 0; i < count; ++i) sort_room[start[entries[i].value]++] = entries[i];
        memcpy(entries, sort_room, count * sizeof(SfEntry));
    }
    // Lengths are 0 to 16 (a description gives 1 to 16; a cleared entry has 0).
    uint16_t start[SF_MAX_BIT_LENGTH + 2] = {};
    for (uint16_t i = 0; i < count; ++i) ++start[entries[i].bit_length + 1];
    for (uint16_t n = 1; n < SF_MAX_BIT_LENGTH + 2; ++n) start[n] += start[n - 1];
    for (uint16_t i = 0; i < count; ++i) sort_room[start[entries[i].bit_length]++] = entries[i];
    memcpy(entries, sort_room, count * sizeof(SfEntry));
}


// Stores each code reversed as it is assigned. Also records where each length's entries
// lie (the sort keeps each length together; lengths are 0 to 16, 0 only in a cleared
// entry) and whether their codes can match.
void assign_sf_codes(ShannonFanoTable& table) {
    uint16_t code = 0;
    uint16_t increment = 0;
    uint8_t last_length = 0;
    uint16_t group_end = 0;  // index after the entries of last_length
    for (uint16_t n = 0; n <= SF_MAX_BIT_LENGTH; ++n) table.groups[n] = SfLengthGroup{0, 0, 0, false};
    for (int16_t i = table.count - 1; i >= 0; --i) {
        SfEntry& entry = table.entries[i];
        code = static_cast<uint16_t>(code + increment);
        if (entry.bit_length != last_length) {
            if (last_length != 0) table.groups[last_length].size = static_cast<uint16_t>(group_end - (i + 1));
            last_length = entry.bit_length;
            group_end = static_cast<uint16_t>(i + 1);
            increment = last_length == 0 ? 0 : static_cast<uint16_t>(1u << (16 - last_length));
            if (last_length != 0) {
                SfLengthGroup& group = table.groups[last_length];
                group.end = group_end;
                group.last_top = static_cast<uint16_t>(code >> (16 - last_length));
                group.decodable = (code & (increment - 1)) == 0;
            }
        }
        entry.code = reverse_16(code);
    }
    if (last_length != 0) table.groups[last_length].size = group_end;
    table.max_bit_length = table.count > 0 ? table.entries[table.count - 1].bit_length : 0;
}


// The lookup gives, for every value of the first SF_LOOKUP_BITS bits, what the search of
// decode_sf_symbol settles within them: lengths are tried shortest first, and within a
// length the entry nearest the table's start wins, as in the search. So the lengths are
// written longest first, each over what the longer ones wrote; within a length the
// entries written have distinct codes.
void build_sf_lookup(ShannonFanoTable& table) {
    constexpr uint16_t SLOTS = 1u << SF_LOOKUP_BITS;
    const SfValueForm form = table.form;
    // Where the search gives up: -1 once it has read this many bits, if that is within
    // the lookup; otherwise more bits needed.
    const uint16_t last_length = table.max_bit_length > 1 ? table.max_bit_length : 1;
    const uint8_t background_bits =
        static_cast<uint8_t>(SF_LOOKUP_MARK | (last_length <= SF_LOOKUP_BITS ? last_length : 0));
    const uint16_t background_value = static_cast<uint16_t>((0xFFFFu << form.shift) + form.add);
    memset(table.lookup_bits, background_bits, SLOTS);
    // Complete codes leave no place where the search gives up within the lookup's bits:
    // each is a code's, or needs more bits, and the value of those is never read.
    if (!sf_codes_complete(table))
        for (uint16_t p = 0; p < SLOTS; ++p) table.lookup_value[p] = background_value;
    for (uint16_t n = last_length < SF_LOOKUP_BITS ? last_length : SF_LOOKUP_BITS; n >= 1; --n) {
        const SfLengthGroup& group = table.groups[n];
        if (group.size == 0 || !group.decodable) continue;
        const uint16_t step = static_cast<uint16_t>(1u << n);
        // Of entries whose codes repeat every 2^n, only the one nearest the start.
        const uint16_t lowest = group.size > step ? static_cast<uint16_t>(group.size - step) : 0;
        // Their reversed codes are the first n bits as read: the group's codes have no
        // bits below the top n.
        const SfEntry* entry = table.entries + (group.end - group.size);
        const SfEntry* const past = table.entries + (group.end - lowest);
        for (; entry != past; ++entry) {
            const uint8_t bits = static_cast<uint8_t>(entry->value == form.marked_symbol ? n | SF_LOOKUP_MARK : n);
            const uint16_t value = static_cast<uint16_t>((entry->value << form.shift) + form.add);
            for (uint16_t p = entry->code; p < SLOTS; p = static_cast<uint16_t>(p + step)) {
                table.lookup_bits[p] = bits;
                table.lookup_value[p] = value;
            }
        }
    }
}

}  // namespace

bool sf_codes_complete(const ShannonFanoTable& table) {
    uint32_t space = 0;
    for (uint16_t n = 1; n <= SF_MAX_BIT_LENGTH; ++n) space += static_cast<uint32_t>(table.groups[n].size) << (16 - n);
    return space == 0x10000;
}

void build_sf_table(ShannonFanoTable& table, int16_t count, SfValueForm form) {
    table.count = count;
    table.form = form;
    const uint16_t entries = count > 0 ? static_cast<uint16_t>(count) : 0;
    SfDescription description;
    for (uint16_t n = 0; n <= SF_MAX_BIT_LENGTH; ++n) description.lengths_used[n] = 0;
    read_sf_lengths(entries, description);
    if (description.described == entries) {
        place_sorted_sf_entries(table, description);
    } else {
        // A short description: the entries past it keep what they held, in whatever
        // order, so the full sort.
        for (uint16_t k = 0; k < description.described; ++k) {
            table.entries[k].value = static_cast<uint8_t>(k);
            table.entries[k].bit_length = description.bit_length[k];
        }
        sort_sf_table(table);
    }
    assign_sf_codes(table);
    build_sf_lookup(table);
}

// The search one bit at a time: each length's group is tried as its last bit comes.
int16_t search_sf_symbol(const ShannonFanoTable& table, uint16_t taken, uint16_t first_bits) {
    uint32_t read_so_far = taken > 0 ? reverse_low_bits(first_bits, taken) : 0;  // first bit most significant
    for (uint16_t n = taken + 1;; ++n) {
        read_so_far = (read_so_far << 1) | read_bits(1);
        const int16_t symbol = match_in_group(table, n, read_so_far);
        if (symbol >= 0) return symbol;
        if (n >= table.max_bit_length || n >= SF_MAX_BIT_LENGTH) return -1;
    }
}

}  // namespace unspool
