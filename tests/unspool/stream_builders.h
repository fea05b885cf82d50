// Writers of coded member data, one per method family, as the decoders read it: shrunk
// codes at a chosen width, reduced streams with their follower sets, and imploded
// streams from literal and match tokens. Shared by the tests, the fuzz seeds, the
// archives of the DOSBox comparison and the benchmark.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "tests/unspool/unspool_run.h"

namespace unspool_test {

// A shrunk stream: codes at the width the writer is told.
struct Codes {
    BitWriter w;
    int width = 9;
    Codes& code(uint32_t c) {
        w.put_bits(c, width);
        return *this;
    }
    Codes& widen() {
        code(256).code(1);
        ++width;
        return *this;
    }
    Codes& clear() { return code(256).code(2); }
};

// A reduced stream: the follower sets, then coded bytes, each written in the context of
// the coded byte before it, as the decoder reads them.
struct Reduced {
    std::array<std::vector<uint8_t>, 256> sets;
    BitWriter w;
    uint8_t previous = 0;

    static int width(size_t count) {
        int w = 1;
        while ((1u << w) < count) ++w;
        return w;
    }
    Reduced& write_sets() {
        for (int s = 255; s >= 0; --s) {
            w.put_bits(static_cast<uint32_t>(sets[s].size()), 6);
            for (uint8_t f : sets[s]) w.put_bits(f, 8);
        }
        return *this;
    }
    // The coded byte c, through its follower index when `use_index` names one.
    Reduced& coded(uint8_t c, int use_index = -1) {
        const auto& set = sets[previous];
        if (use_index >= 0) {
            w.put_bits(0, 1).put_bits(static_cast<uint32_t>(use_index), width(set.size()));
        } else {
            if (!set.empty()) w.put_bits(1, 1);
            w.put_bits(c, 8);
        }
        previous = c;
        return *this;
    }
    Reduced& text(const Bytes& bytes) {
        for (char c : bytes) coded(static_cast<uint8_t>(c));
        return *this;
    }
};

// Code lengths of two sizes each, leaving part of the code space unused.
inline std::vector<uint8_t> literal_lengths() {
    std::vector<uint8_t> l(256);
    for (int s = 0; s < 256; ++s) l[s] = s < 128 ? 8 : 9;
    return l;
}
inline std::vector<uint8_t> length_lengths() {
    std::vector<uint8_t> l(64);
    for (int s = 0; s < 64; ++s) l[s] = s < 32 ? 6 : 7;
    return l;
}
inline std::vector<uint8_t> distance_lengths() {
    std::vector<uint8_t> l(64);
    for (int s = 0; s < 64; ++s) l[s] = s < 16 ? 5 : 7;
    return l;
}

// Code lengths from 1 to 16, filling the code space: most symbols take more bits than
// a first look at 8 settles.
inline std::vector<uint8_t> long_literal_lengths() {
    std::vector<uint8_t> l(256);
    for (int s = 0; s < 256; ++s) l[s] = static_cast<uint8_t>(s < 7 ? s + 1 : s < 94 ? 14 : s < 96 ? 15 : 16);
    return l;
}
inline std::vector<uint8_t> long_lengths_of_64() {
    std::vector<uint8_t> l(64);
    for (int s = 0; s < 64; ++s) l[s] = static_cast<uint8_t>(s < 10 ? s + 1 : s < 20 ? 15 : 16);
    return l;
}

struct Token {
    int literal;        // -1 for a match
    int distance = 0;   // bytes back, 1 and up
    int length = 0;
};

struct Imploded {
    bool big_window, literal_tree;
    SfCode literals = sf_code(literal_lengths());
    SfCode lengths = sf_code(length_lengths());
    SfCode distances = sf_code(distance_lengths());
    BitWriter w;

    Imploded(bool big, bool tree, bool long_codes = false) : big_window(big), literal_tree(tree) {
        if (long_codes) {
            literals = sf_code(long_literal_lengths());
            lengths = sf_code(long_lengths_of_64());
            distances = sf_code(long_lengths_of_64());
        }
        Bytes head = (tree ? literals.description : Bytes()) + lengths.description + distances.description;
        for (char c : head) w.put_bits(static_cast<uint8_t>(c), 8);
    }
    uint16_t flags() const { return (big_window ? 2 : 0) | (literal_tree ? 4 : 0); }
    int low_bits() const { return big_window ? 7 : 6; }
    int min_length() const { return literal_tree ? 3 : 2; }

    void put(const Token& t) {
        if (t.literal >= 0) {
            w.put_bits(1, 1);
            if (literal_tree) {
                put_symbol(w, literals, t.literal);
            } else {
                w.put_bits(static_cast<uint32_t>(t.literal), 8);
            }
            return;
        }
        const int distance = t.distance - 1;
        w.put_bits(0, 1).put_bits(static_cast<uint32_t>(distance & ((1 << low_bits()) - 1)), low_bits());
        put_symbol(w, distances, distance >> low_bits());
        const int length = t.length - min_length();
        put_symbol(w, lengths, length < 63 ? length : 63);
        if (length >= 63) w.put_bits(static_cast<uint32_t>(length - 63), 8);
    }
};

// What a list of tokens decodes to: a match copies from `distance` bytes back, byte by
// byte, with zeros for positions before the first byte.
inline Bytes expected_output(const std::vector<Token>& tokens) {
    Bytes out;
    for (const Token& t : tokens) {
        if (t.literal >= 0) {
            out.push_back(static_cast<char>(t.literal));
            continue;
        }
        for (int i = 0; i < t.length; ++i) {
            long from = static_cast<long>(out.size()) - t.distance;
            out.push_back(from < 0 ? '\0' : out[from]);
        }
    }
    return out;
}

// Shrinks `input` with LZW, widening the codes only when a code would not fit: the
// decoder widens when told to, so any widening schedule is valid. With `clear_at` below
// 8192 the dictionary is kept below that many entries by partial clears: once it is
// reached, at the next code that the clear cannot free (a literal, or an entry that
// another extends: the entry the decoder then defines from it must not dangle) and with
// nothing in use above the range, the leaves go, as the decoder frees them (counted in
// `clears`).
inline Bytes shrink_encode(const Bytes& input, uint32_t clear_at = 8192, int* clears = nullptr) {
    Codes s;
    if (input.empty()) return {};
    std::map<std::pair<uint32_t, uint8_t>, uint32_t> dictionary;
    std::vector<int32_t> parent(8193, -1);  // -1: free
    std::vector<uint8_t> last(8193);
    uint32_t next_free = 257;
    auto emit = [&](uint32_t code) {
        while (code >= (1u << s.width)) s.widen();
        s.code(code);
    };
    auto advance = [&] {
        while (next_free < 8192 && parent[next_free] >= 0) ++next_free;
    };
    // A clear does not free a literal or an entry that another entry extends.
    auto kept = [&](uint32_t code) {
        if (code < 257) return true;
        for (uint32_t e = 257; e < next_free; ++e)
            if (parent[e] == static_cast<int32_t>(code)) return true;
        return false;
    };
    // Entries above next_free would not keep their parents: the clear waits for none.
    auto nothing_above = [&] {
        for (uint32_t e = next_free; e < 8192; ++e)
            if (parent[e] >= 0) return false;
        return true;
    };
    // The decoder's dictionary lacks the entry of the code just sent until it reads the
    // next one, so the clear comes before that entry is made, on both sides.
    auto partial_clear = [&] {
        s.clear();
        if (clears) ++*clears;
        std::vector<bool> extended(8193);
        for (uint32_t e = 257; e < next_free; ++e)
            if (parent[e] >= 257) extended[parent[e]] = true;
        for (uint32_t e = 257; e < next_free; ++e) {
            if (extended[e] || parent[e] < 0) continue;
            dictionary.erase({static_cast<uint32_t>(parent[e]), last[e]});
            parent[e] = -1;
        }
        next_free = 257;
        advance();
    };
    uint32_t match = static_cast<uint8_t>(input[0]);
    for (size_t i = 1; i < input.size(); ++i) {
        const uint8_t c = static_cast<uint8_t>(input[i]);
        auto found = dictionary.find({match, c});
        if (found != dictionary.end()) {
            match = found->second;
            continue;
        }
        emit(match);
        if (next_free >= clear_at && kept(match) && nothing_above()) partial_clear();
        if (next_free < 8192) {
            dictionary[{match, c}] = next_free;
            parent[next_free] = static_cast<int32_t>(match);
            last[next_free] = c;
            advance();
        }
        match = c;
    }
    emit(match);
    return s.w.bytes();
}

// Literals and matches with distances up to `max_distance` and lengths from `min_length`
// to `max_length`, until the output holds `size` bytes. Literals avoid 144 (the DLE byte
// of the reducing method).
inline std::vector<Token> sample_tokens(uint32_t seed, size_t size, int max_distance, int min_length, int max_length) {
    std::mt19937 random(seed);
    std::vector<Token> tokens;
    size_t produced = 0;
    while (produced < size) {
        if (produced < 16 || random() % 3 == 0) {
            static const Bytes letters = "etaoin shrdlu\r\nMORVA";
            int literal = static_cast<uint8_t>(letters[random() % letters.size()]);
            if (random() % 8 == 0) literal = static_cast<int>(random() % 256);
            if (literal == 144) literal = 145;
            tokens.push_back({literal});
            ++produced;
        } else {
            const int distance = 1 + static_cast<int>(random() % std::min<size_t>(max_distance, produced));
            const int length = min_length + static_cast<int>(random() % (max_length - min_length + 1));
            tokens.push_back({-1, distance, length});
            produced += length;
        }
    }
    return tokens;
}

// A reduced stream (factor 1 to 4) of tokens from sample_tokens with max_distance and
// lengths within the factor's limits, and lengths of 4 or more: a match of 3 from 256
// bytes back or less would make V 0, which stands for a literal 144. Every follower set
// lists a few common bytes.
inline Bytes reduce_encode(const std::vector<Token>& tokens, int factor) {
    Reduced r;
    const Bytes common = "etaoin shrdlu";
    for (int s = 0; s < 256; ++s)
        for (size_t k = 0; k < static_cast<size_t>(s % 7) && k < common.size(); ++k)
            r.sets[s].push_back(static_cast<uint8_t>(common[(s + k) % common.size()]));
    r.write_sets();
    auto put = [&](uint8_t c) {
        const auto& set = r.sets[r.previous];
        for (size_t i = 0; i < set.size(); ++i)
            if (set[i] == c) {
                r.coded(c, static_cast<int>(i));
                return;
            }
        r.coded(c);
    };
    const int mask = 0x7F >> (factor - 1);
    for (const Token& t : tokens) {
        if (t.literal == 144) {  // the DLE byte itself: DLE, 0
            put(144);
            put(0);
            continue;
        }
        if (t.literal >= 0) {
            put(static_cast<uint8_t>(t.literal));
            continue;
        }
        const int length = t.length - 3, distance = t.distance - 1;
        put(144);
        put(static_cast<uint8_t>(((distance >> 8) << (8 - factor)) | (length < mask ? length : mask)));
        if (length >= mask) put(static_cast<uint8_t>(length - mask));
        put(static_cast<uint8_t>(distance & 0xFF));
    }
    return r.w.bytes();
}

// An imploded stream of tokens for the given setting.
inline Bytes implode_encode(const std::vector<Token>& tokens, bool big_window, bool literal_tree,
                            bool long_codes = false) {
    Imploded s(big_window, literal_tree, long_codes);
    for (const Token& t : tokens) s.put(t);
    return s.w.bytes();
}

}  // namespace unspool_test
