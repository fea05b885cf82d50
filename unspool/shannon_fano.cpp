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

#include "unspool/streams.h"

namespace unspool {

namespace {

bool goes_after(const SfEntry& a, const SfEntry& b) {
    return a.bit_length > b.bit_length || (a.bit_length == b.bit_length && a.value > b.value);
}

void read_sf_lengths(ShannonFanoTable& table) {
    const uint16_t description_bytes = read_bits(8) + 1;
    uint16_t k = 0;
    for (uint16_t i = 0; i < description_bytes; ++i) {
        const uint8_t bit_length = static_cast<uint8_t>(read_bits(4) + 1);
        const uint16_t repeat = read_bits(4) + 1;
        for (uint16_t r = 0; r < repeat; ++r, ++k) {
            if (k >= table.count) continue;
            table.entries[k].value = static_cast<uint8_t>(k);
            table.entries[k].bit_length = bit_length;
        }
    }
}

// Gap sort by bit_length, then value, repeating each gap until a pass changes nothing.
void sort_sf_table(ShannonFanoTable& table) {
    for (int16_t gap = table.count / 2; gap >= 1; gap /= 2) {
        bool exchanged;
        do {
            exchanged = false;
            for (int16_t i = 0; i + gap < table.count; ++i) {
                if (goes_after(table.entries[i], table.entries[i + gap])) {
                    const SfEntry held = table.entries[i];
                    table.entries[i] = table.entries[i + gap];
                    table.entries[i + gap] = held;
                    exchanged = true;
                }
            }
        } while (exchanged);
    }
}

// Also records where each length's entries lie and whether their codes can match.
void assign_sf_codes(ShannonFanoTable& table) {
    uint16_t code = 0;
    uint16_t increment = 0;
    uint8_t last_length = 0;
    for (uint16_t n = 0; n <= SF_MAX_BIT_LENGTH; ++n) table.groups[n] = SfLengthGroup{0, 0, 0, false};
    for (int16_t i = table.count - 1; i >= 0; --i) {
        SfEntry& entry = table.entries[i];
        code = static_cast<uint16_t>(code + increment);
        if (entry.bit_length != last_length) {
            last_length = entry.bit_length;
            increment = last_length == 0 ? 0 : static_cast<uint16_t>(1u << (16 - last_length));
            if (last_length >= 1 && last_length <= SF_MAX_BIT_LENGTH) {
                SfLengthGroup& group = table.groups[last_length];
                group.end = static_cast<uint16_t>(i + 1);
                group.last_top = static_cast<uint16_t>(code >> (16 - last_length));
                group.decodable = (code & (increment - 1)) == 0;
            }
        }
        entry.code = code;
        if (entry.bit_length >= 1 && entry.bit_length <= SF_MAX_BIT_LENGTH) ++table.groups[entry.bit_length].size;
    }
    table.max_bit_length = table.count > 0 ? table.entries[table.count - 1].bit_length : 0;
}

uint16_t reverse_16(uint16_t v) {
    v = static_cast<uint16_t>(((v >> 1) & 0x5555) | ((v & 0x5555) << 1));
    v = static_cast<uint16_t>(((v >> 2) & 0x3333) | ((v & 0x3333) << 2));
    v = static_cast<uint16_t>(((v >> 4) & 0x0F0F) | ((v & 0x0F0F) << 4));
    return static_cast<uint16_t>((v >> 8) | (v << 8));
}

void reverse_sf_codes(ShannonFanoTable& table) {
    for (int16_t i = 0; i < table.count; ++i) table.entries[i].code = reverse_16(table.entries[i].code);
}

}  // namespace

void build_sf_table(ShannonFanoTable& table, int16_t count) {
    table.count = count;
    read_sf_lengths(table);
    sort_sf_table(table);
    assign_sf_codes(table);
    reverse_sf_codes(table);
}

int16_t decode_sf_symbol(const ShannonFanoTable& table) {
    uint32_t read_so_far = 0;  // the bits read, the first one most significant
    for (uint16_t n = 1;; ++n) {
        read_so_far = (read_so_far << 1) | read_bits(1);
        const SfLengthGroup& group = table.groups[n];
        if (group.size > 0 && group.decodable) {
            const uint32_t mask = (1u << n) - 1;
            uint32_t back = (read_so_far - group.last_top) & mask;  // entries before the last
            if (back < group.size) {
                // More entries than codes of this length repeat the codes every 2^n
                // entries; the scan meets the one nearest the table's start first.
                back += ((group.size - 1 - back) >> n) << n;
                return table.entries[group.end - 1 - back].value;
            }
        }
        if (n >= table.max_bit_length || n >= SF_MAX_BIT_LENGTH) return -1;
    }
}

}  // namespace unspool
