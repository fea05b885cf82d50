// The explode run on Linux (explode_run.h, chunk_run.h), in C++: the bit reader in
// locals, a symbol's refill made within it, and the tables looked up through lookups of
// its own, nine bits wide, one word an entry.
#include <cstddef>
#include <cstdint>

#include "unspool/chunk_run.h"
#include "unspool/entry_header.h"
#include "unspool/explode.h"
#include "unspool/explode_run.h"
#include "unspool/host/run_tools.h"
#include "unspool/streams.h"

namespace unspool::exploding {

namespace {

// The run's lookups, built from the member's tables once they are (the portable
// decoder's are eight bits wide, in two arrays): each entry one word, the bits the symbol
// takes in the low byte (0 when more bits are needed) and the lookup value in the high
// half. The entry marks nothing: the run compares the value where it wants the form's
// marked symbol apart. Nine bits rather than ten: every member fills its lookups afresh,
// mostly in cache lines that writing the last member's file has evicted, and half the
// lines cost more than the few searches the tenth bit would spare.
constexpr uint16_t SF_WIDE_BITS = 9;
constexpr uint16_t SF_WIDE_TAKEN = 0xFF;
constexpr uint16_t SF_WIDE_VALUE_SHIFT = 16;
struct WideLookup {
    uint32_t entry[1u << SF_WIDE_BITS];
};
WideLookup wide_literals;
WideLookup wide_lengths;
WideLookup wide_distances;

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
void build_complete_sf_lookup(const ShannonFanoTable& table, uint32_t need_more, uint32_t* lookup) {
    constexpr uint32_t SLOTS = 1u << SF_WIDE_BITS;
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
void build_incomplete_sf_lookup(const ShannonFanoTable& table, uint32_t* lookup) {
    constexpr uint32_t SLOTS = 1u << SF_WIDE_BITS;
    const SfValueForm form = table.form;
    const uint16_t last_length = table.max_bit_length > 1 ? table.max_bit_length : 1;
    const uint32_t background = sf_background_word(table);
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
void build_wide_lookup(const ShannonFanoTable& table, WideLookup& wide) {
    if (sf_codes_complete(table)) {
        build_complete_sf_lookup(table, sf_background_word(table), wide.entry);
    } else {
        build_incomplete_sf_lookup(table, wide.entry);
    }
}

// For codes longer than the lookup: the symbol whose code matches `ahead` (the next
// bits, the first at bit 0, at least SF_MAX_BIT_LENGTH of them), as a lookup entry would
// give it (the bits it takes, and its lookup value).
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
UNSPOOL_HOT uint32_t look_up_from_chunk(const ShannonFanoTable& table, const WideLookup& wide, uint64_t code) {
    const uint32_t entry = wide.entry[code & ((1u << SF_WIDE_BITS) - 1)];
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
        const uint32_t entry = LITERAL_TREE ? look_up_from_chunk(literal_table, wide_literals, code) : plain_literal_entry(code);
        if (as_held && 1 + taken_by(entry) > held_count) return SymbolEnd::CUT;
        bits.took(code, 1);
        if (!as_held) bits.refill(next);
        bits.drop(static_cast<uint16_t>(taken_by(entry)));
        *out++ = static_cast<uint8_t>(value_of(entry));
        return SymbolEnd::DONE;
    }
    const uint32_t low = static_cast<uint32_t>(held >> 1) & run.low_mask;
    const uint64_t distance_code = held >> run.match_head;
    const uint32_t distance_entry = look_up_from_chunk(distance_table, wide_distances, distance_code);
    uint64_t length_code = distance_code >> taken_by(distance_entry);
    if (!as_held) {
        bits.took(distance_code, run.match_head);
        bits.refill(next);
        bits.drop(static_cast<uint16_t>(taken_by(distance_entry)));
        length_code = bits.held();
    }
    const uint32_t length_entry = look_up_from_chunk(length_table, wide_lengths, length_code);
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
bool explode_run_with(HandedBack& handed_back) {
    ChunkRun chunk = load_chunk_run(entry_header.uncompressed_size);
    const uint32_t start_bit = chunk_bit_position(chunk);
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
    const bool bits_taken = chunk_bit_position(chunk) != start_bit;
    store_chunk_run(chunk);
    if (end == SymbolEnd::HANDED_BACK)
        handed_back = HandedBack{RUN_COPY, static_cast<uint16_t>(distance + 1), handed_length};
    return bits_taken;
}

}  // namespace

// A run for each way of reading literals, so that the hot loop does not ask.
const uint16_t EXPLODE_RUN_ROOM = ChunkBits::ROOM;

bool explode_run(HandedBack& handed_back) {
    return settings.literal_tree ? explode_run_with<true>(handed_back) : explode_run_with<false>(handed_back);
}

void note_explode_tables_built() {
    if (settings.literal_tree) build_wide_lookup(literal_table, wide_literals);
    build_wide_lookup(length_table, wide_lengths);
    build_wide_lookup(distance_table, wide_distances);
}

}  // namespace unspool::exploding
