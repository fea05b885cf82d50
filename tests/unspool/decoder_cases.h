// The decoders' tables of cases, shared by their unit tests and by the archives of the
// DOSBox comparison (CASES.ZIP), so that both builds, and the DOS runs, meet every case.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/unspool/stream_builders.h"

namespace unspool_test {

struct DecoderCase {
    const char* what;
    uint16_t method;
    Bytes data;        // the member's compressed bytes
    uint32_t size;     // the size its header declares
    Bytes expected;    // what it decodes to
    uint16_t flags = 0;
};

// The member of a case: its data, its declared size, the CRC of what it must give.
inline Member case_member(const std::string& name, const DecoderCase& c) {
    Member m = coded(name, c.method, c.data, c.expected, c.flags);
    m.uncompressed_size = c.size;
    return m;
}

// Shrunk codes and what they give, with room declared for more than all of it.
inline std::vector<DecoderCase> unshrink_cases() {
    struct Codes_ {
        const char* what;
        std::function<void(Codes&)> build;
        Bytes expected;
    };
    auto listed = [](std::vector<uint32_t> codes) {
        return [codes](Codes& s) {
            for (uint32_t code : codes) s.code(code);
        };
    };
    const std::vector<Codes_> table = {
        {"no data", listed({}), ""},
        {"entries defined as they are met", listed({65, 66, 257}), "ABAB"},
        {"a code not yet defined (KwKwK)", listed({65, 257}), "AAA"},
        {"any undefined code takes the previous string", listed({65, 66, 300}), "ABBB"},
        {"partial clear reuses the lowest freed code", listed({65, 66, 67, 256, 2, 68, 257}), "ABCDCD"},
        {"a pair 256, 0 does nothing", listed({65, 256, 0, 66, 257}), "ABAB"},
        {"a pair 256, 3 does nothing", listed({65, 256, 3, 66, 257}), "ABAB"},
        {"a first code of 256 is a literal 0", listed({256, 65}), Bytes("\0A", 2)},
        {"a first code above 255 gives its low byte", listed({300 + 0, 66}), ",B"},
        // 69 extends 259 just after it was freed; the next clear keeps 259 from reuse, so
        // 71 is defined at 258 and 72 at 260, and 259 ends the member.
        {"a new entry passes over an entry kept by a dangling link",
         listed({65, 66, 67, 68, 259, 256, 2, 69, 256, 2, 70, 71, 72, 259, 65, 65, 65, 65}), "ABCDCDEFGH"},
        {"widening past 13 bits",
         [](Codes& s) {
             s.code(65);
             for (int i = 0; i < 4; ++i) s.widen();
             s.code(66).code(256).code(1).code(67).code(68);
         },
         "AB"},
        // 257 AB, 258 BC, 259 CB; the clear frees all three; 257 is then defined from
        // 258, which is free.
        {"a link to a freed entry",
         [](Codes& s) { s.code(65).code(66).code(67).code(258).clear().code(68).code(257).code(69); }, "ABCBCD"},
        // the clear frees 257 and 258 while 257 is the previous code, so the next entry,
        // 257, is defined from itself
        {"an entry that extends itself",
         [](Codes& s) { s.code(65).code(66).code(257).clear().code(67).code(257).code(70); }, "ABABC"},
        {"the previous code freed and then used", [](Codes& s) { s.code(300).code(301).code(65); }, ","},
        // 300 is not the next entry: "T" and its first byte again, but 300 stays
        // undefined, so 301 after it has no previous string to repeat
        {"the same well inside a chunk, where the previous string was just produced",
         [](Codes& s) {
             for (uint32_t c = 'A'; c <= 'T'; ++c) s.code(c);
             s.code(300).code(301);
             for (int i = 0; i < 20; ++i) s.code(70);
         },
         "ABCDEFGHIJKLMNOPQRSTTT"},
    };
    std::vector<DecoderCase> cases;
    for (const Codes_& c : table) {
        Codes s;
        c.build(s);
        cases.push_back({c.what, 1, s.w.bytes(), 1u << 20, c.expected});
    }
    return cases;
}

// What a copy of `length` bytes from `distance` back appends to `out`.
inline Bytes with_copy(Bytes out, int distance, int length) {
    for (int i = 0; i < length; ++i) {
        long from = static_cast<long>(out.size()) - distance;
        out.push_back(from < 0 ? '\0' : out[from]);
    }
    return out;
}

// Reduced streams with empty follower sets: plain coded bytes, then a DLE sequence.
inline std::vector<DecoderCase> unreduce_cases() {
    struct Dle {
        const char* what;
        uint16_t method;
        Bytes prefix;               // plain coded bytes first
        std::vector<uint8_t> dle;   // then these coded bytes
        uint32_t size;
        Bytes expected;
    };
    const Bytes ten = "0123456789";
    Bytes six_hundred;
    for (size_t i = 0; i < 600; ++i) six_hundred.push_back(static_cast<char>((i * 37 + i / 7) & 0x7F));  // no 144
    const std::vector<Dle> table = {
        {"empty sets: 8 plain bits a byte", 2, "hello", {}, 5, "hello"},
        {"size 0 produces nothing", 3, "hello", {}, 0, ""},
        {"144, 0 is a literal 144", 2, "a", {144, 0}, 2, "a\x90"},
        {"factor 1: 137 + 3 bytes from 6 back", 2, ten, {144, 0x7F, 10, 5}, 150, with_copy(ten, 6, 140)},
        {"factor 2: 3 + 3 bytes from 1 back", 3, ten, {144, 0x03, 0}, 16, with_copy(ten, 1, 6)},
        {"factor 3: length from the low 5 bits", 4, ten, {144, 0x3E, 2}, 43, with_copy(ten, 256 + 3, 33)},
        {"factor 4: 6 bytes from 529 back", 5, six_hundred, {144, 0x23, 0x10}, 606, with_copy(six_hundred, 529, 6)},
        {"factor 4: all-ones length takes a byte more", 5, six_hundred, {144, 0xFF, 200, 0xFF}, 900,
         with_copy(six_hundred, 16 * 256, 15 + 200 + 3)},
        {"a copy from before the first byte gives zeros", 2, "x", {144, 0x01, 9}, 5, Bytes("x\0\0\0\0", 5)},
        {"a copy is completed past the size", 2, "ab", {144, 0x02, 0, 'z'}, 3, "abbbbbb"},
        {"an unfinished sequence at the end produces nothing", 2, "ab", {144, 0x02}, 10, "ab"},
    };
    std::vector<DecoderCase> cases;
    for (const Dle& c : table) {
        Reduced r;
        r.write_sets().text(c.prefix);
        for (uint8_t b : c.dle) r.coded(b);
        cases.push_back({c.what, c.method, r.w.bytes(), c.size, c.expected});
    }
    return cases;
}

// Imploded streams for both dictionaries, with and without a literal table, and symbols
// that no table entry matches.
inline std::vector<DecoderCase> explode_cases() {
    std::vector<DecoderCase> cases;
    auto add = [&](const char* what, const Bytes& data, uint16_t flags, uint32_t size, const Bytes& expected) {
        cases.push_back({what, 6, data, size, expected, flags});
    };
    for (const bool big : {false, true}) {
        for (const bool tree : {false, true}) {
            const int window = big ? 8192 : 4096;
            {
                Imploded s(big, tree);
                std::vector<Token> tokens;
                std::mt19937 random(big * 2 + tree);
                tokens.push_back({-1, 3, 5});  // before the first byte: zeros
                for (int i = 0; i < 300; ++i) tokens.push_back({static_cast<int>(random() % 256)});
                tokens.push_back({-1, 1, 40});     // distance 0: repeats the last byte
                tokens.push_back({-1, 70, 10});    // low part 5, high part 1 with 6 low bits
                tokens.push_back({-1, 7, s.min_length()});
                tokens.push_back({-1, 123, s.min_length() + 62});
                tokens.push_back({-1, 2, s.min_length() + 63});         // length symbol 63, extra byte 0
                tokens.push_back({-1, 300, s.min_length() + 63 + 255});  // the longest match
                while (expected_output(tokens).size() < static_cast<size_t>(window) + 100) {
                    if (random() % 3) {
                        tokens.push_back({static_cast<int>(random() % 256)});
                    } else {
                        tokens.push_back({-1, 1 + static_cast<int>(random() % 400),
                                          s.min_length() + static_cast<int>(random() % 80)});
                    }
                }
                tokens.push_back({-1, window, 50});  // the farthest distance
                tokens.push_back({-1, window - 1, 9});
                const Bytes expected = expected_output(tokens);
                for (const Token& t : tokens) s.put(t);
                add("literals and matches across the whole dictionary", s.w.bytes(), s.flags(),
                    static_cast<uint32_t>(expected.size()), expected);
            }
            {
                Imploded s(big, tree);
                s.put({'a'});
                s.put({-1, 1, 30});
                s.put({'b'});
                add("the size is tested only before each symbol", s.w.bytes(), s.flags(), 5, Bytes(31, 'a'));
                add("size 0: descriptions read, nothing produced", s.w.bytes(), s.flags(), 0, "");
            }
            {
                // Codes of 1 to 16 bits in all three tables, most of them longer than a
                // first look at 8 bits settles, among matches of every length symbol and
                // distance.
                const int min_length = tree ? 3 : 2;
                std::mt19937 random(40 + big * 2 + tree);
                std::vector<Token> tokens;
                for (int i = 0; i < 3000; ++i) {
                    if (random() % 2) {
                        tokens.push_back({static_cast<int>(random() % 256)});
                    } else {
                        const int symbol = static_cast<int>(random() % 64);
                        const int length = min_length + symbol + (symbol == 63 ? static_cast<int>(random() % 256) : 0);
                        tokens.push_back({-1, 1 + static_cast<int>(random() % window), length});
                    }
                }
                const Bytes expected = expected_output(tokens);
                add("codes of every length", implode_encode(tokens, big, tree, true), Imploded(big, tree).flags(),
                    static_cast<uint32_t>(expected.size()), expected);
            }
        }
    }
    const SfCode literals = sf_code(std::vector<uint8_t>(256, 9));  // half the code space
    const SfCode lengths = sf_code(length_lengths());
    const SfCode distances = sf_code(distance_lengths());
    BitWriter w;
    for (char c : literals.description + lengths.description + distances.description) w.put_bits(static_cast<uint8_t>(c), 8);
    w.put_bits(1, 1);
    put_symbol(w, literals, 'A');
    w.put_bits(1, 1).put_code(0x1FF, 9);  // nine 1 bits: no literal has that code
    add("a literal no entry matches is the byte 255", w.bytes(), 4, 2, "A\xFF");
    return cases;
}

}  // namespace unspool_test
