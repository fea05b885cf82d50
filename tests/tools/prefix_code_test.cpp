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

}  // namespace
