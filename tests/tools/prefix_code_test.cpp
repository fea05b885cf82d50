// The implode trees as the extractor will read them: lengths under the 16-bit limit,
// codes as the extractor assigns them to those lengths, and their description bytes.
#include <gtest/gtest.h>

#include "tools/packer/shannon_fano.h"

namespace {

uint64_t kraft_sum(const std::vector<uint8_t>& lengths) {  // in units of 2^-16
    uint64_t sum = 0;
    for (uint8_t l : lengths) sum += uint64_t{1} << (16 - l);
    return sum;
}

TEST(PrefixCode, ThreeSymbolExampleGivesItsCodesAndDescription) {
    // One code of 1 bit and two of 2: the description 01 00 11, and, counted up from the
    // last entry, value 2 = 00, value 1 = 01, value 0 = 1 (first bit first).
    const std::vector<uint8_t> lengths = {1, 2, 2};
    EXPECT_EQ(packer::sf_description(lengths), (std::vector<uint8_t>{0x01, 0x00, 0x11}));
    std::vector<packer::SfCode> codes = packer::assign_sf_codes(lengths);
    EXPECT_EQ(codes[0].bits, 0b1);
    EXPECT_EQ(codes[1].bits, 0b01);
    EXPECT_EQ(codes[2].bits, 0b00);
}

TEST(PrefixCode, EqualLengthsCountDownFromTheLastSymbol) {
    const std::vector<uint8_t> lengths(64, 6);
    EXPECT_EQ(packer::sf_description(lengths), (std::vector<uint8_t>{0x03, 0xF5, 0xF5, 0xF5, 0xF5}));
    std::vector<packer::SfCode> codes = packer::assign_sf_codes(lengths);
    for (int v = 0; v < 64; ++v) EXPECT_EQ(codes[v].bits, 63 - v);
}

TEST(PrefixCode, LengthsFollowCountsWhenTheLimitDoesNotBind) {
    const std::vector<uint32_t> counts = {1, 1, 2, 4};
    EXPECT_EQ(packer::limited_code_lengths(counts, 16), (std::vector<uint8_t>{3, 3, 2, 1}));
}

TEST(PrefixCode, SkewedCountsStayWithinSixteenBitsAndComplete) {
    // Fibonacci counts would give an unlimited code 39 bits deep.
    std::vector<uint32_t> counts;
    for (uint64_t a = 1, b = 1; counts.size() < 40; b += a, a = b - a) counts.push_back(static_cast<uint32_t>(a));
    std::vector<uint8_t> lengths = packer::limited_code_lengths(counts, 16);
    for (uint8_t l : lengths) {
        EXPECT_GE(l, 1);
        EXPECT_LE(l, 16);
    }
    EXPECT_EQ(kraft_sum(lengths), 65536u);
}

TEST(PrefixCode, UnusedSymbolsStillGetCodes) {
    std::vector<uint32_t> counts(256, 0);
    counts['e'] = 100;
    counts['t'] = 50;
    std::vector<uint8_t> lengths = packer::limited_code_lengths(counts, 16);
    EXPECT_EQ(kraft_sum(lengths), 65536u);
    EXPECT_LT(lengths['e'], lengths['x']);
    // The codes are a prefix code: no code is the start of another.
    std::vector<packer::SfCode> codes = packer::assign_sf_codes(lengths);
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j) {
            if (i == j || codes[i].length > codes[j].length) continue;
            ASSERT_NE(codes[j].bits >> (codes[j].length - codes[i].length), codes[i].bits) << i << " starts " << j;
        }
}

// The member's share of a tree: its coded symbols and its description.
uint64_t coded_bits(const std::vector<uint32_t>& counts, const std::vector<uint8_t>& lengths) {
    uint64_t bits = 8 * packer::sf_description(lengths).size();
    for (size_t s = 0; s < counts.size(); ++s) bits += uint64_t{counts[s]} * lengths[s];
    return bits;
}

struct CountsCase {
    const char* label;
    std::vector<uint32_t> counts;
    bool description_pays;  // lengths other than the data's own save bits
};

std::vector<uint32_t> text_like_literals() {
    // Letters, space and line ends much used, capitals and punctuation seldom, the rest
    // of the byte values never: the shape of a text file's literal tree.
    std::vector<uint32_t> counts(256, 0);
    const char* letters = "etaoinshrdlcumwfgypbvkjxqz";
    for (int i = 0; letters[i]; ++i) counts[static_cast<uint8_t>(letters[i])] = 3000 / (i + 1);
    for (int c = 'A'; c <= 'Z'; ++c) counts[c] = 1 + (c * 7) % 23;
    for (int c : {',', '.', ';', '!', '?', '-', '\'', '"'}) counts[c] = 1 + c % 5;
    counts[' '] = 5000;
    counts['\r'] = counts['\n'] = 400;
    return counts;
}

TEST(PrefixCode, DescribedLengthsAreCompleteAndNeverCostMoreThanTheDatasOwn) {
    std::vector<uint32_t> fibonacci;
    for (uint64_t a = 1, b = 1; fibonacci.size() < 40; b += a, a = b - a) fibonacci.push_back(static_cast<uint32_t>(a));
    std::vector<uint32_t> one_used(64, 0), equal(64, 50), mostly_near(64, 0);
    one_used[9] = 1000;
    for (int s = 0; s < 64; ++s) mostly_near[s] = s < 20 ? 4000 >> (s / 3) : s % 7 == 0;
    const CountsCase cases[] = {
        {"text-like literals", text_like_literals(), true},
        {"distances, mostly near", mostly_near, true},
        {"Fibonacci counts past the limit", fibonacci, false},
        {"no symbol used", std::vector<uint32_t>(64, 0), false},
        {"one symbol used", one_used, false},
        {"equal counts", equal, false},
        {"three symbols", {5, 1, 1}, false},
    };
    for (const CountsCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<uint8_t> own = packer::limited_code_lengths(c.counts, 16);
        const std::vector<uint8_t> described = packer::described_code_lengths(c.counts);
        ASSERT_EQ(described.size(), c.counts.size());
        for (uint8_t l : described) {
            EXPECT_GE(l, 1);
            EXPECT_LE(l, 16);
        }
        EXPECT_EQ(kraft_sum(described), 65536u);
        if (c.description_pays)
            EXPECT_LT(coded_bits(c.counts, described), coded_bits(c.counts, own));
        else
            EXPECT_LE(coded_bits(c.counts, described), coded_bits(c.counts, own));
    }
}

}  // namespace
