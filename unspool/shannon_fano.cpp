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

#include "platform/runtime.h"
#include "unspool/streams.h"

namespace unspool {

namespace {

#if defined(MORVA_DOS)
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

#endif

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

uint16_t reverse_16(uint16_t v) {
    return static_cast<uint16_t>(BYTE_REVERSAL.of[v & 0xFF] << 8 | BYTE_REVERSAL.of[v >> 8]);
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

uint16_t reverse_low_bits(uint16_t v, uint16_t n) { return static_cast<uint16_t>(reverse_16(v) >> (16 - n)); }

#if defined(MORVA_DOS)
void fill_words(uint16_t* to, uint16_t value, uint16_t count) {
#if defined(MORVA_DOS)
    // One string store a word, where the compiler's loop takes three instructions.
    uint32_t words = count;
    asm volatile("rep stosw %%ax, %%es:(%%edi)" : "+D"(to), "+c"(words) : "a"(value) : "memory");
#else
    for (uint16_t i = 0; i < count; ++i) to[i] = value;
#endif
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
    fill_words(table.lookup_value, background_value, SLOTS);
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

#else

// True when the codes fill the code space exactly, as every sound description's do. Then
// they are those of a prefix code, no two alike: each value of the lookup's bits begins
// with one code that the lookup settles, or begins longer codes.
bool sf_codes_complete(const ShannonFanoTable& table) {
    uint32_t space = 0;
    for (uint16_t n = 1; n <= SF_MAX_BIT_LENGTH; ++n) space += static_cast<uint32_t>(table.groups[n].size) << (16 - n);
    return space == 0x10000;
}

// The entry a lookup word gives for an entry of the table.
uint32_t sf_lookup_word(const SfEntry& entry, const SfValueForm& form) {
    const uint16_t value = static_cast<uint16_t>((entry.value << form.shift) + form.add);
    return entry.bit_length | static_cast<uint32_t>(value) << SF_WIDE_VALUE_SHIFT;
}

// The lookup of complete codes, length by length from the shortest: the lookup of the
// first n bits is that of the first n - 1 twice over, in which the codes of length n
// replace entries that needed more bits (no code begins with a shorter one). So a copy
// of the part built so far, and one store an entry, where writing each entry's every
// place costs a store a place. Places no code settles need more bits.
void build_complete_sf_lookup(ShannonFanoTable& table, uint32_t need_more) {
    constexpr uint32_t SLOTS = 1u << SF_WIDE_BITS;
    uint32_t* const lookup = table.wide_lookup;
    lookup[0] = need_more;
    uint32_t built = 1;  // places of the lookup of the lengths so far
    const uint16_t last_length = table.max_bit_length < SF_WIDE_BITS ? table.max_bit_length : SF_WIDE_BITS;
    for (uint16_t n = 1; n <= last_length; ++n) {
        memcpy(lookup + built, lookup, built * sizeof *lookup);
        built *= 2;
        const SfLengthGroup& group = table.groups[n];
        const SfEntry* const past = table.entries + group.end;
        for (const SfEntry* entry = past - group.size; entry != past; ++entry)
            lookup[entry->code] = sf_lookup_word(*entry, table.form);
    }
    for (; built < SLOTS; built *= 2) memcpy(lookup + built, lookup, built * sizeof *lookup);
}

// The wide lookup, built as the DOS one is: the lengths longest first, each over what the
// longer ones wrote, so that the shortest length, and within it the entry nearest the
// table's start, wins as in the search. One word an entry, and no marks.
void build_sf_lookup(ShannonFanoTable& table) {
    constexpr uint32_t SLOTS = 1u << SF_WIDE_BITS;
    const SfValueForm form = table.form;
    const uint16_t last_length = table.max_bit_length > 1 ? table.max_bit_length : 1;
    const uint32_t background_taken = last_length <= SF_WIDE_BITS ? last_length : 0;
    const uint16_t background_value = static_cast<uint16_t>((0xFFFFu << form.shift) + form.add);
    const uint32_t background = background_taken | static_cast<uint32_t>(background_value) << SF_WIDE_VALUE_SHIFT;
    uint32_t* const lookup = table.wide_lookup;
    if (sf_codes_complete(table)) {
        build_complete_sf_lookup(table, background);
        return;
    }
    for (uint32_t p = 0; p < SLOTS; ++p) lookup[p] = background;
    for (uint16_t n = last_length < SF_WIDE_BITS ? last_length : SF_WIDE_BITS; n >= 1; --n) {
        const SfLengthGroup& group = table.groups[n];
        if (group.size == 0 || !group.decodable) continue;
        const uint32_t step = 1u << n;
        const uint16_t lowest = group.size > step ? static_cast<uint16_t>(group.size - step) : 0;
        const SfEntry* entry = table.entries + (group.end - group.size);
        const SfEntry* const past = table.entries + (group.end - lowest);
        for (; entry != past; ++entry) {
            const uint32_t word = sf_lookup_word(*entry, form);
            for (uint32_t p = entry->code; p < SLOTS; p += step) lookup[p] = word;
        }
    }
}

#endif

#if !defined(MORVA_DOS)

// A description as its bytes give it: runs of successive entries of one bit length.
struct SfRuns {
    uint16_t described;  // entries reached, at most the table's count
    uint16_t run_count;
    uint8_t bit_length[256];  // of each run, 1 to 16
    uint8_t repeat[256];      // entries in each run, 1 to 16
};

// read_sf_lengths without spreading the runs over the entries. The bytes come from the
// fetched chunk through a bit reader in locals; near the chunk's end, through read_bits,
// which fetches as a byte-at-a-time reader would.
void read_sf_runs(uint16_t count, SfRuns& runs) {
    const uint16_t description_bytes = read_bits(8) + 1;
    uint16_t k = 0;
    uint16_t run = 0;
    ChunkBits bits;
    for (uint16_t i = 0; i < description_bytes; ++i) {
        uint16_t byte;
        if (__builtin_expect(bits.refill_for(8), 1)) {
            byte = bits.take(8);
        } else {
            bits.store();
            byte = read_bits(8);
            bits.load();
        }
        if (k >= count) continue;  // the surplus is read and ignored
        uint16_t repeat = (byte >> 4) + 1;
        if (repeat > count - k) repeat = count - k;
        runs.bit_length[run] = static_cast<uint8_t>((byte & 0x0F) + 1);
        runs.repeat[run] = static_cast<uint8_t>(repeat);
        ++run;
        k = static_cast<uint16_t>(k + repeat);
    }
    bits.store();
    runs.described = k;
    runs.run_count = run;
}

// What place_sorted_sf_entries and assign_sf_codes make of a description that reaches
// every entry, a run at a time. The sorted table holds the lengths in ascending order and
// each length's entries by value, so where each length's entries go and the code of each
// length's first entry follow from how many entries each length has: a code is the sum,
// with 16-bit wrap, of 2^(16-L) over every entry after it in the table.
void place_sf_runs(ShannonFanoTable& table, const SfRuns& runs) {
    uint16_t used[SF_MAX_BIT_LENGTH + 1] = {};
    for (uint16_t r = 0; r < runs.run_count; ++r) used[runs.bit_length[r]] = static_cast<uint16_t>(used[runs.bit_length[r]] + runs.repeat[r]);
    uint16_t start[SF_MAX_BIT_LENGTH + 1];
    uint16_t next = 0;
    for (uint16_t n = 1; n <= SF_MAX_BIT_LENGTH; ++n) {
        start[n] = next;
        next = static_cast<uint16_t>(next + used[n]);
    }
    uint16_t first_code[SF_MAX_BIT_LENGTH + 1];  // of the next entry each length places
    uint16_t code = 0;  // of the last entry of the length in hand
    table.max_bit_length = 0;
    table.groups[0] = SfLengthGroup{0, 0, 0, false};
    for (uint16_t n = SF_MAX_BIT_LENGTH; n >= 1; --n) {
        const uint16_t step = static_cast<uint16_t>(1u << (16 - n));
        if (used[n] == 0) {
            table.groups[n] = SfLengthGroup{0, 0, 0, false};
            continue;
        }
        if (table.max_bit_length == 0) table.max_bit_length = static_cast<uint8_t>(n);
        table.groups[n] = SfLengthGroup{static_cast<uint16_t>(start[n] + used[n]), used[n],
                                        static_cast<uint16_t>(code >> (16 - n)), (code & (step - 1)) == 0};
        first_code[n] = static_cast<uint16_t>(code + (used[n] - 1) * step);
        code = static_cast<uint16_t>(code + used[n] * step);
    }
    uint16_t value = 0;
    for (uint16_t r = 0; r < runs.run_count; ++r) {
        const uint8_t bit_length = runs.bit_length[r];
        const uint16_t repeat = runs.repeat[r];
        const uint16_t step = static_cast<uint16_t>(1u << (16 - bit_length));
        SfEntry* entry = table.entries + start[bit_length];
        start[bit_length] = static_cast<uint16_t>(start[bit_length] + repeat);
        uint16_t entry_code = first_code[bit_length];
        first_code[bit_length] = static_cast<uint16_t>(entry_code - repeat * step);
        for (uint16_t i = 0; i < repeat; ++i, ++entry, ++value) {
            *entry = SfEntry{reverse_16(entry_code), static_cast<uint8_t>(value), bit_length};
            entry_code = static_cast<uint16_t>(entry_code - step);
        }
    }
}

#endif

}  // namespace

void build_sf_table(ShannonFanoTable& table, int16_t count, SfValueForm form) {
    table.count = count;
    table.form = form;
    const uint16_t entries = count > 0 ? static_cast<uint16_t>(count) : 0;
#if defined(MORVA_DOS)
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
#else
    SfRuns runs;
    read_sf_runs(entries, runs);
    if (runs.described == entries) {
        place_sf_runs(table, runs);
    } else {
        // A short description: the entries past it keep what they held, in whatever
        // order, so the full sort.
        uint16_t k = 0;
        for (uint16_t r = 0; r < runs.run_count; ++r)
            for (uint16_t i = 0; i < runs.repeat[r]; ++i, ++k) {
                table.entries[k].value = static_cast<uint8_t>(k);
                table.entries[k].bit_length = runs.bit_length[r];
            }
        sort_sf_table(table);
        assign_sf_codes(table);
    }
#endif
    build_sf_lookup(table);
}

namespace {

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

}  // namespace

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

#if !defined(MORVA_DOS)
uint32_t match_sf_code(const ShannonFanoTable& table, uint32_t ahead) {
    constexpr uint16_t LOOKUP_MASK = (1u << SF_WIDE_BITS) - 1;
    uint32_t read_so_far = reverse_low_bits(static_cast<uint16_t>(ahead & LOOKUP_MASK), SF_WIDE_BITS);
    uint16_t n = SF_WIDE_BITS;
    int16_t symbol;
    do {
        ++n;
        read_so_far = (read_so_far << 1) | ((ahead >> (n - 1)) & 1);
        symbol = match_in_group(table, n, read_so_far);
    } while (symbol < 0 && n < table.max_bit_length && n < SF_MAX_BIT_LENGTH);
    const uint16_t value = static_cast<uint16_t>((symbol << table.form.shift) + table.form.add);
    return n | static_cast<uint32_t>(value) << SF_WIDE_VALUE_SHIFT;
}
#endif

}  // namespace unspool
