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
// - 256,2 frees every entry from 257 up that no other entry extends (the leaves). It is
//   sent only when the dictionary is full: then the decoder frees exactly the entries
//   with no children, the same set the encoder computes. It is held back while the
//   previous code is itself a leaf, because the next definition hangs off the previous
//   code: freeing it would leave that definition pointing at a reused entry.
#include "tools/packer/shrink.h"

#include "tools/packer/bit_writer.h"

namespace packer {
namespace {

constexpr int CONTROL_CODE = 256;
constexpr int SUBCODE_WIDEN = 1;
constexpr int SUBCODE_PARTIAL_CLEAR = 2;
constexpr int FIRST_STRING_CODE = 257;
constexpr int TABLE_LIMIT = 8192;  // no entry is placed at or above this code
constexpr int FIRST_CODE_BITS = 9;
constexpr int16_t FREE_CODE = -1;

class ShrinkDictionary {
public:
    ShrinkDictionary()
        : prefix_(TABLE_LIMIT, FREE_CODE),
          suffix_(TABLE_LIMIT, 0),
          children_(TABLE_LIMIT, 0),
          child_of_(static_cast<size_t>(TABLE_LIMIT) * 256, FREE_CODE) {
        for (int code = 0; code < 256; ++code) {
            prefix_[code] = 0;
            suffix_[code] = static_cast<uint8_t>(code);
        }
    }

    bool full() const { return next_free_ >= TABLE_LIMIT; }

    // The entry that extends `code` by `byte`, or FREE_CODE.
    int16_t extension(int code, uint8_t byte) const {
        return child_of_[static_cast<size_t>(code) * 256 + byte];
    }

    void define(int parent, uint8_t byte) {
        int code = next_free_;
        prefix_[code] = static_cast<int16_t>(parent);
        suffix_[code] = byte;
        child_of_[static_cast<size_t>(parent) * 256 + byte] = static_cast<int16_t>(code);
        ++children_[parent];
        advance_next_free(code + 1);
    }

    // Whether `code` outlives a partial clear of the full dictionary.
    bool survives_partial_clear(int code) const {
        return code < FIRST_STRING_CODE || children_[code] > 0;
    }

    // Frees the leaves. Only called when full, where the decoder's mark-and-unmark pass
    // over 257..8191 frees exactly the entries that no entry extends.
    void partial_clear() {
        leaves_.clear();
        for (int code = FIRST_STRING_CODE; code < TABLE_LIMIT; ++code)
            if (prefix_[code] != FREE_CODE && children_[code] == 0) leaves_.push_back(code);
        for (int code : leaves_) {
            int parent = prefix_[code];
            child_of_[static_cast<size_t>(parent) * 256 + suffix_[code]] = FREE_CODE;
            --children_[parent];
            prefix_[code] = FREE_CODE;
        }
        advance_next_free(FIRST_STRING_CODE);
    }

private:
    void advance_next_free(int from) {
        next_free_ = from;
        while (next_free_ < TABLE_LIMIT && prefix_[next_free_] != FREE_CODE) ++next_free_;
    }

    std::vector<int16_t> prefix_;     // parent code, FREE_CODE when unused
    std::vector<uint8_t> suffix_;     // last byte of the entry's string
    std::vector<uint16_t> children_;  // entries that extend this one
    std::vector<int16_t> child_of_;   // [code * 256 + byte]: the extending entry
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

private:
    void control(int subcode) {
        out_.put(CONTROL_CODE, bits_);
        out_.put(static_cast<uint32_t>(subcode), bits_);
    }

    BitWriter out_;
    ShrinkStats& stats_;
    int bits_ = FIRST_CODE_BITS;
};

}  // namespace

std::vector<uint8_t> shrink(std::span<const uint8_t> input, ShrinkStats* stats) {
    ShrinkStats local_stats;
    ShrinkStats& counts = stats ? *stats : local_stats;
    counts = ShrinkStats{};
    if (input.empty()) return {};

    ShrinkDictionary dictionary;
    CodeWriter writer(counts);
    size_t pos = 0;
    int previous = -1;
    while (pos < input.size()) {
        if (previous >= 0 && !dictionary.full()) dictionary.define(previous, input[pos]);

        int code = input[pos];
        size_t length = 1;
        while (pos + length < input.size()) {
            int16_t longer = dictionary.extension(code, input[pos + length]);
            if (longer == FREE_CODE) break;
            code = longer;
            ++length;
        }
        writer.string_code(code);
        pos += length;
        previous = code;

        if (dictionary.full() && pos < input.size() && dictionary.survives_partial_clear(previous)) {
            writer.partial_clear();
            dictionary.partial_clear();
        }
    }
    return writer.take();
}

}  // namespace packer
