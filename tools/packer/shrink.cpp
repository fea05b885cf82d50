// Shrinking: the encoder keeps an exact copy of the dictionary that the extractor
// builds while it decodes, so that every code it writes means the same string there.
//
// Format notes:
// - The first code is a single byte; it defines nothing.
// - Every later code c defines, at the lowest free entry, "previous string + first byte
//   of c's string". The first byte is known before c is chosen (it is the next input
//   byte), so the encoder defines that entry before it matches, exactly the entry the
//   decoder will define; when c turns out to be that very entry (the KwKwK case) the
//   decoder rebuilds it from the previous string, which gives the same bytes.
// - Codes are written in the current width; 256,1 widens by one bit. Widening happens
//   only when a code would not fit, so the width never runs ahead of the dictionary.
// - 256,2 frees every entry from 257 up to the lowest free one that no entry in that
//   range extends. It is sent only when no entry at or above the lowest free one is in
//   use (the dictionary filled up to a limit, with no holes): then the decoder frees
//   exactly the entries with no children, the same set the encoder computes. It is held
//   back while the previous code is itself a leaf, because the next definition hangs
//   off the previous code: freeing it would leave that definition pointing at a reused
//   entry.
//
// When to clear: each width is a trade. A wider code costs a bit on every later code
// and buys a larger dictionary, which pays only where long strings recur. Data that
// compresses badly (pictures already packed, mixed binaries) does better when the
// dictionary is cleared each time the codes of a narrow width are used up, and never
// widened past it; data whose statistics hold does best when the full dictionary is
// kept to the end, and data that changes from part to part when the full dictionary is
// kept until a stretch of input codes clearly worse than the best stretch before. The
// encoder codes the input with every limit from 9 to 13 bits (13: cleared each time the
// table is full), without clearing, and with that watch, and keeps the smallest.
#include "tools/packer/shrink.h"

#include <algorithm>
#include <limits>

#include "tools/packer/bit_writer.h"

namespace packer {
namespace {

constexpr int CONTROL_CODE = 256;
constexpr int SUBCODE_WIDEN = 1;
constexpr int SUBCODE_PARTIAL_CLEAR = 2;
constexpr int FIRST_STRING_CODE = 257;
constexpr int TABLE_LIMIT = 8192;  // no entry is placed at or above this code
constexpr int FIRST_CODE_BITS = 9;
constexpr int MAX_CODE_BITS = 13;
constexpr int16_t FREE_CODE = -1;

// The entries in use, and for the longest match a hash from (parent, byte) to the entry
// that extends the parent by the byte. Sized by what the input can define, so a small
// file costs little; the hash is rebuilt after a partial clear, which is rare.
class ShrinkDictionary {
public:
    // `entries_needed`: an upper bound on the codes that will be defined.
    explicit ShrinkDictionary(size_t entries_needed)
        : capacity_(static_cast<int>(std::min<size_t>(TABLE_LIMIT, FIRST_STRING_CODE + entries_needed))),
          prefix_(capacity_, FREE_CODE),
          suffix_(capacity_, 0),
          children_(capacity_, 0) {
        size_t slots = 64;
        while (slots < 2 * static_cast<size_t>(capacity_ - FIRST_STRING_CODE)) slots *= 2;
        slots_.assign(slots, FREE_CODE);
        slot_mask_ = slots - 1;
        for (int code = 0; code < 256; ++code) {
            prefix_[code] = 0;
            suffix_[code] = static_cast<uint8_t>(code);
        }
    }

    bool full() const { return next_free_ >= TABLE_LIMIT; }
    int next_free() const { return next_free_; }

    // The entry that extends `code` by `byte`, or FREE_CODE.
    int16_t extension(int code, uint8_t byte) const {
        for (size_t slot = slot_of(code, byte);; slot = (slot + 1) & slot_mask_) {
            int16_t entry = slots_[slot];
            if (entry == FREE_CODE || (prefix_[entry] == code && suffix_[entry] == byte)) return entry;
        }
    }

    void define(int parent, uint8_t byte) {
        int code = next_free_;
        prefix_[code] = static_cast<int16_t>(parent);
        suffix_[code] = byte;
        insert(code);
        ++children_[parent];
        advance_next_free(code + 1);
    }

    // Whether `code` outlives a partial clear.
    bool survives_partial_clear(int code) const {
        return code < FIRST_STRING_CODE || children_[code] > 0;
    }

    // Frees the leaves. Only called when no entry at or above next_free is in use, where
    // the decoder's mark-and-unmark pass over 257..next_free-1 frees exactly the entries
    // that no entry extends.
    void partial_clear() {
        const int end = next_free_;
        leaves_.clear();
        for (int code = FIRST_STRING_CODE; code < end; ++code)
            if (prefix_[code] != FREE_CODE && children_[code] == 0) leaves_.push_back(code);
        for (int code : leaves_) {
            --children_[prefix_[code]];
            prefix_[code] = FREE_CODE;
        }
        std::fill(slots_.begin(), slots_.end(), FREE_CODE);
        for (int code = FIRST_STRING_CODE; code < end; ++code)
            if (prefix_[code] != FREE_CODE) insert(code);
        advance_next_free(FIRST_STRING_CODE);
    }

private:
    size_t slot_of(int parent, uint8_t byte) const {
        uint32_t key = static_cast<uint32_t>(parent) << 8 | byte;
        return (key * 2654435761u >> 13) & slot_mask_;
    }

    void insert(int code) {
        size_t slot = slot_of(prefix_[code], suffix_[code]);
        while (slots_[slot] != FREE_CODE) slot = (slot + 1) & slot_mask_;
        slots_[slot] = static_cast<int16_t>(code);
    }

    void advance_next_free(int from) {
        next_free_ = from;
        while (next_free_ < capacity_ && prefix_[next_free_] != FREE_CODE) ++next_free_;
    }

    int capacity_;                    // entries 0 .. capacity_-1 can be defined
    std::vector<int16_t> prefix_;     // parent code, FREE_CODE when unused
    std::vector<uint8_t> suffix_;     // last byte of the entry's string
    std::vector<uint16_t> children_;  // entries that extend this one
    std::vector<int16_t> slots_;      // open-addressed hash of the entries from 257 up
    size_t slot_mask_ = 0;
    std::vector<int> leaves_;         // scratch of partial_clear
    int next_free_ = FIRST_STRING_CODE;
};

class CodeWriter {
public:
    explicit CodeWriter(ShrinkStats& stats) : stats_(stats) { stats_.widest_code_bits = bits_; }

    void string_code(int code) {
        while (code >= (1 << bits_)) {
            control(SUBCODE_WIDEN);
            ++bits_;
            stats_.widest_code_bits = bits_;
        }
        out_.put(static_cast<uint32_t>(code), bits_);
        ++stats_.codes;
    }

    void partial_clear() {
        control(SUBCODE_PARTIAL_CLEAR);
        ++stats_.partial_clears;
    }

    std::vector<uint8_t> take() { return out_.take(); }
    uint64_t bits_written() const { return out_.bit_count(); }

private:
    void control(int subcode) {
        out_.put(CONTROL_CODE, bits_);
        out_.put(static_cast<uint32_t>(subcode), bits_);
    }

    BitWriter out_;
    ShrinkStats& stats_;
    int bits_ = FIRST_CODE_BITS;
};

// While the full dictionary is kept, the bits each stretch of input costs: a stretch
// that costs clearly more than the best one since the dictionary filled says that the
// data has moved on from what the dictionary holds.
class StretchWatch {
public:
    // Called after each code, with the input consumed and the bits written so far;
    // true when the stretch just ended calls for a clear.
    bool worse(size_t pos, uint64_t bits) {
        if (pos - start_ < STRETCH) return false;
        const double cost = static_cast<double>(bits - start_bits_) / static_cast<double>(pos - start_);
        restart(pos, bits);
        if (cost < best_) best_ = cost;
        return cost > best_ * (1.0 + SLACK);
    }

    // A new watch: after a clear, or while the dictionary is still filling.
    void restart(size_t pos, uint64_t bits, bool forget_best = false) {
        start_ = pos;
        start_bits_ = bits;
        if (forget_best) best_ = std::numeric_limits<double>::max();
    }

private:
    static constexpr size_t STRETCH = 4096;  // input bytes
    static constexpr double SLACK = 0.16;    // measured on the demo game and the real archives
    size_t start_ = 0;
    uint64_t start_bits_ = 0;
    double best_ = std::numeric_limits<double>::max();
};

// One coding of the input: codes stay below 2^clear_width, and the dictionary is
// partly cleared each time it has filled every code of that width (or, for
// SHRINK_CLEAR_WHEN_WORSE, when a stretch of input codes clearly worse than before).
std::vector<uint8_t> shrink_with_limit(std::span<const uint8_t> input, int clear_width, ShrinkStats& counts) {
    counts = ShrinkStats{};
    counts.clear_width = clear_width;
    if (input.empty()) return {};

    const int code_limit = 1 << std::min(clear_width, MAX_CODE_BITS);
    const bool clearing = clear_width <= MAX_CODE_BITS;
    const bool watching = clear_width == SHRINK_CLEAR_WHEN_WORSE;
    StretchWatch watch;
    ShrinkDictionary dictionary(input.size());
    CodeWriter writer(counts);
    size_t pos = 0;
    int previous = -1;
    while (pos < input.size()) {
        if (previous >= 0 && !dictionary.full()) dictionary.define(previous, input[pos]);

        int code = input[pos];
        size_t length = 1;
        while (pos + length < input.size()) {
            int16_t longer = dictionary.extension(code, input[pos + length]);
            if (longer == FREE_CODE || longer >= code_limit) break;
            code = longer;
            ++length;
        }
        writer.string_code(code);
        pos += length;
        previous = code;

        if (watching && !dictionary.full()) {
            watch.restart(pos, writer.bits_written());
        } else if (watching && pos < input.size() && watch.worse(pos, writer.bits_written()) &&
                   dictionary.survives_partial_clear(previous)) {
            writer.partial_clear();
            dictionary.partial_clear();
            watch.restart(pos, writer.bits_written(), true);
        }
        if (clearing && dictionary.next_free() >= code_limit && pos < input.size()) {
            if (dictionary.survives_partial_clear(previous)) {
                writer.partial_clear();
                dictionary.partial_clear();
            } else {
                ++counts.clears_held_back;
            }
        }
    }
    return writer.take();
}

}  // namespace

std::vector<uint8_t> shrink(std::span<const uint8_t> input, ShrinkStats* stats) {
    ShrinkStats best_counts;
    std::vector<uint8_t> best = shrink_with_limit(input, MAX_CODE_BITS, best_counts);
    // A limit that the input cannot reach (each code after the first defines at most one
    // entry) gives the same stream as the 13-bit coding: not coded again. Without
    // clearing and with the watch, the same holds until the table can fill.
    auto reached = [&](int width) {
        const int bits = std::min(width, MAX_CODE_BITS);
        return input.size() + FIRST_STRING_CODE - 1 >= (size_t{1} << bits);
    };
    for (int width = SHRINK_CLEAR_WHEN_WORSE; width >= FIRST_CODE_BITS && !input.empty(); --width) {
        if (width == MAX_CODE_BITS || !reached(width)) continue;
        ShrinkStats counts;
        std::vector<uint8_t> candidate = shrink_with_limit(input, width, counts);
        if (candidate.size() < best.size()) {
            best = std::move(candidate);
            best_counts = counts;
        }
    }
    if (stats) *stats = best_counts;
    return best;
}

std::vector<uint8_t> shrink(std::span<const uint8_t> input, int clear_width, ShrinkStats* stats) {
    ShrinkStats counts;
    std::vector<uint8_t> out = shrink_with_limit(input, clear_width, counts);
    if (stats) *stats = counts;
    return out;
}

}  // namespace packer
