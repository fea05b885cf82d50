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

// The lookup of the first `built` places once more after them.
UNSPOOL_HOT void double_sf_lookup(uint32_t* lookup, uint32_t built) {
    memcpy(lookup + built, lookup, built * sizeof *lookup);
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
        double_sf_lookup(lookup, built);
        built *= 2;
        const SfLengthGroup& group = table.groups[n];
        const SfEntry* const past = table.entries + group.end;
        for (const SfEntry* entry = past - group.size; entry != past; ++entry)
            lookup[entry->code] = sf_lookup_word(*entry, table.form);
    }
    for (; built < SLOTS; built *= 2) double_sf_lookup(lookup, built);
}

// The word of the places that no code settles: more bits needed, or, where the search
// gives up within the lookup's bits, no symbol.
uint32_t sf_background_word(const ShannonFanoTable& table) {
    const uint16_t last_length = table.max_bit_length > 1 ? table.max_bit_length : 1;
    const uint32_t background_taken = last_length <= SF_WIDE_BITS ? last_length : 0;
    const uint16_t background_value = static_cast<uint16_t>((0xFFFFu << table.form.shift) + table.form.add);
    return background_taken | static_cast<uint32_t>(background_value) << SF_WIDE_VALUE_SHIFT;
}

// The wide lookup of codes that do not fill the code space, built as the DOS one is: the
// lengths longest first, each over what the longer ones wrote, so that the shortest
// length, and within it the entry nearest the table's start, wins as in the search. One
// word an entry, and no marks.
void build_incomplete_sf_lookup(ShannonFanoTable& table) {
    constexpr uint32_t SLOTS = 1u << SF_WIDE_BITS;
    const SfValueForm form = table.form;
    const uint16_t last_length = table.max_bit_length > 1 ? table.max_bit_length : 1;
    const uint32_t background = sf_background_word(table);
    uint32_t* const lookup = table.wide_lookup;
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

// The wide lookup of a table whose entries are in place.
void build_sf_lookup(ShannonFanoTable& table) {
    if (sf_codes_complete(table)) {
        build_complete_sf_lookup(table, sf_background_word(table));
    } else {
        build_incomplete_sf_lookup(table);
    }
}

#endif

#if !defined(MORVA_DOS)
}  // namespace
}  // namespace unspool

#include "unspool/host/run_tools.h"

namespace unspool {
namespace {

// A description as its bytes give it: runs of successive entries of one bit length.
struct SfRuns {
    uint16_t described;  // entries reached, at most the table's count
    uint16_t run_count;
    uint16_t used[SF_MAX_BIT_LENGTH + 1];  // entries of each length; [0] unused
    uint8_t bit_length[256];  // of each run, 1 to 16
    uint8_t repeat[256];      // entries in each run, 1 to 16
};

// One description byte: a run, unless the runs before it reached every entry.
UNSPOOL_HOT void add_sf_run(uint16_t byte, uint16_t count, SfRuns& runs) {
    const uint16_t k = runs.described;
    if (k >= count) return;  // the surplus is read and ignored
    uint16_t repeat = (byte >> 4) + 1;
    if (repeat > count - k) repeat = count - k;
    const uint8_t bit_length = static_cast<uint8_t>((byte & 0x0F) + 1);
    runs.bit_length[runs.run_count] = bit_length;
    runs.repeat[runs.run_count] = static_cast<uint8_t>(repeat);
    ++runs.run_count;
    runs.described = static_cast<uint16_t>(k + repeat);
    runs.used[bit_length] = static_cast<uint16_t>(runs.used[bit_length] + repeat);
}

// read_sf_lengths without spreading the runs over the entries. The bytes come from the
// fetched chunk through a bit reader in locals, seven for each refill; near the chunk's
// end, one at a time, and through read_bits, which fetches as a byte-at-a-time reader
// would, where the chunk has no more.
void read_sf_runs(uint16_t count, SfRuns& runs) {
    uint16_t left = read_bits(8) + 1;  // description bytes
    runs.described = 0;
    runs.run_count = 0;
    for (uint16_t n = 0; n <= SF_MAX_BIT_LENGTH; ++n) runs.used[n] = 0;
    // Nothing is produced meanwhile: the run's output ends where it starts.
    ChunkRun chunk = load_chunk_run(output_window.bytes_out);
    ChunkBits bits(chunk);
    while (left > 0) {
        if (__builtin_expect(bits.has_room(), 1)) {
            bits.refill();  // at least seven whole bytes held
            const uint16_t batch = left < 7 ? left : 7;
            for (uint16_t i = 0; i < batch; ++i) add_sf_run(bits.take(8), count, runs);
            left = static_cast<uint16_t>(left - batch);
            continue;
        }
        uint16_t byte;
        if (bits.refill_for(8)) {
            byte = bits.take(8);
        } else {
            bits.store(chunk);
            store_chunk_run(chunk);
            byte = read_bits(8);
            chunk = load_chunk_run(output_window.bytes_out);
            bits.load(chunk);
        }
        add_sf_run(byte, count, runs);
        --left;
    }
    bits.store(chunk);
    store_chunk_run(chunk);
}

// Codes are built and reversed in 32 bits: only the low 16 count, and the sum of the
// code space tells an exact fill from a wrap. The host is little-endian, so an entry is
// stored as one word: the reversed code, then the value, then the bit length.
static_assert(offsetof(SfEntry, code) == 0 && offsetof(SfEntry, value) == 2 && offsetof(SfEntry, bit_length) == 3,
              "an entry is stored as one word");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "an entry is stored as one little-endian word");

UNSPOOL_HOT void store_sf_entry(SfEntry* entry, uint32_t word) { __builtin_memcpy(entry, &word, sizeof word); }

// Codes of up to 8 bits that can match (no stray low bits) have none in the low byte:
// one reversal.
template <bool WITHIN_BYTE>
UNSPOOL_HOT uint32_t reversed_code(uint32_t code) {
    if (WITHIN_BYTE) return BYTE_REVERSAL.of[(code >> 8) & 0xFF];
    return static_cast<uint32_t>(BYTE_REVERSAL.of[code & 0xFF]) << 8 | BYTE_REVERSAL.of[(code >> 8) & 0xFF];
}

// The `count` entries of length n from `entry` on, their values from `values`, their codes
// stepping down from `code`; with a lookup, each also into it at its reversed code.
template <bool WITHIN_BYTE, bool INTO_LOOKUP>
void place_sf_length(SfEntry* entry, const uint8_t* values, uint16_t count, uint16_t n, uint32_t code,
                     uint32_t* lookup, const SfValueForm& form) {
    const uint32_t step = 1u << (16 - n);
    const uint32_t length = static_cast<uint32_t>(n) << 24;
    for (SfEntry* const past = entry + count; entry != past; ++entry, ++values) {
        const uint32_t reversed = reversed_code<WITHIN_BYTE>(code);
        store_sf_entry(entry, reversed | static_cast<uint32_t>(*values) << 16 | length);
        if (INTO_LOOKUP) {
            const uint16_t lookup_value = static_cast<uint16_t>((*values << form.shift) + form.add);
            lookup[reversed] = n | static_cast<uint32_t>(lookup_value) << SF_WIDE_VALUE_SHIFT;
        }
        code -= step;
    }
}

// Sixteen successive values from `first` into `to`, written whole. Those past 255 come
// out wrong, but lie past the table's last entry.
UNSPOOL_HOT void store_sixteen_values(uint8_t* to, uint32_t first) {
    constexpr uint64_t EVERY_BYTE = 0x0101010101010101u;
    constexpr uint64_t ASCENDING = 0x0706050403020100u;
    const uint64_t low = first * EVERY_BYTE + ASCENDING;
    const uint64_t high = (first + 8) * EVERY_BYTE + ASCENDING;
    __builtin_memcpy(to, &low, sizeof low);
    __builtin_memcpy(to + 8, &high, sizeof high);
}

// Where each length's entries go in the sorted table, which holds the lengths in
// ascending order and each length's entries by value.
struct SfPlaces {
    uint16_t start[SF_MAX_BIT_LENGTH + 1];       // index of each length's first entry
    uint32_t first_code[SF_MAX_BIT_LENGTH + 1];  // its code, in 32 bits without the wrap
};

// A description's values gathered by length, each length's in ascending order, so that
// the entries can be written a length at a time: a loop whose end the processor guesses
// wrong once a length rather than once a run. A run is written as sixteen values
// whatever its length, with no loop of its own; after each length's values lies a run's
// room, and the next run of the length, or nothing, overwrites what a run writes past
// its end.
constexpr uint16_t SF_RUN_ROOM = 16;
struct SfGatheredValues {
    uint8_t value[256 + SF_MAX_BIT_LENGTH * SF_RUN_ROOM];
    static uint16_t first_of(uint16_t bit_length, const SfPlaces& places) {
        return static_cast<uint16_t>(places.start[bit_length] + (bit_length - 1) * SF_RUN_ROOM);
    }
};

void gather_sf_values(const SfRuns& runs, const SfPlaces& places, SfGatheredValues& gathered) {
    uint16_t next[SF_MAX_BIT_LENGTH + 1];  // where the next value of each length goes
    for (uint16_t n = 1; n <= SF_MAX_BIT_LENGTH; ++n) next[n] = SfGatheredValues::first_of(n, places);
    uint32_t value = 0;
    for (uint16_t r = 0; r < runs.run_count; ++r) {
        const uint16_t bit_length = runs.bit_length[r];
        store_sixteen_values(gathered.value + next[bit_length], value);
        next[bit_length] = static_cast<uint16_t>(next[bit_length] + runs.repeat[r]);
        value += runs.repeat[r];
    }
}

// The groups, max_bit_length and where each length's entries go, from how many entries
// each length has: a code is the sum, with 16-bit wrap, of 2^(16-L) over every entry
// after it in the table. True when the codes fill the code space exactly (as
// sf_codes_complete tells).
bool set_sf_groups(ShannonFanoTable& table, const SfRuns& runs, SfPlaces& places) {
    uint16_t next = 0;
    for (uint16_t n = 1; n <= SF_MAX_BIT_LENGTH; ++n) {
        places.start[n] = next;
        next = static_cast<uint16_t>(next + runs.used[n]);
    }
    uint32_t code = 0;  // of the last entry of the length in hand, without the wrap
    table.max_bit_length = 0;
    table.groups[0] = SfLengthGroup{0, 0, 0, false};
    for (uint16_t n = SF_MAX_BIT_LENGTH; n >= 1; --n) {
        const uint16_t used = runs.used[n];
        if (used == 0) {
            table.groups[n] = SfLengthGroup{0, 0, 0, false};
            continue;
        }
        const uint32_t step = 1u << (16 - n);
        const uint16_t wrapped = static_cast<uint16_t>(code);
        if (table.max_bit_length == 0) table.max_bit_length = static_cast<uint8_t>(n);
        table.groups[n] = SfLengthGroup{static_cast<uint16_t>(places.start[n] + used), used,
                                        static_cast<uint16_t>(wrapped >> (16 - n)), (wrapped & (step - 1)) == 0};
        places.first_code[n] = code + (used - 1u) * step;
        code += used * step;
    }
    return code == 0x10000;
}

// What place_sorted_sf_entries, assign_sf_codes and build_sf_lookup make of a
// description that reaches every entry: the entries written a length at a time, and
// complete codes' lookup filled as the lengths come, shortest first, as
// build_complete_sf_lookup does (their codes have no bits below the top n, so each
// reversed code of up to SF_WIDE_BITS bits is a place of the lookup).
void place_sf_runs(ShannonFanoTable& table, const SfRuns& runs) {
    SfPlaces places;
    const bool complete = set_sf_groups(table, runs, places);
    SfGatheredValues gathered;
    gather_sf_values(runs, places, gathered);

    constexpr uint32_t SLOTS = 1u << SF_WIDE_BITS;
    uint32_t* const lookup = table.wide_lookup;
    const SfValueForm form = table.form;
    const uint16_t lookup_lengths =
        complete ? (table.max_bit_length < SF_WIDE_BITS ? table.max_bit_length : SF_WIDE_BITS) : 0;
    uint32_t built = 1;  // places of the lookup of the lengths so far
    if (complete) lookup[0] = sf_background_word(table);
    for (uint16_t n = 1; n <= SF_MAX_BIT_LENGTH; ++n) {
        if (n <= lookup_lengths) {
            double_sf_lookup(lookup, built);
            built *= 2;
        }
        const uint16_t used = runs.used[n];
        if (used == 0) continue;
        const uint8_t* values = gathered.value + SfGatheredValues::first_of(n, places);
        SfEntry* const entry = table.entries + places.start[n];
        const uint32_t code = places.first_code[n];
        if (n <= lookup_lengths) {
            if (n <= 8) {
                place_sf_length<true, true>(entry, values, used, n, code, lookup, form);
            } else {
                place_sf_length<false, true>(entry, values, used, n, code, lookup, form);
            }
        } else if (n <= 8 && table.groups[n].decodable) {
            place_sf_length<true, false>(entry, values, used, n, code, lookup, form);
        } else {
            place_sf_length<false, false>(entry, values, used, n, code, lookup, form);
        }
    }
    if (!complete) {
        build_incomplete_sf_lookup(table);
        return;
    }
    for (; built < SLOTS; built *= 2) double_sf_lookup(lookup, built);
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
    build_sf_lookup(table);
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
        build_sf_lookup(table);
    }
#endif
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
