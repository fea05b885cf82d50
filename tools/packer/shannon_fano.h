// The prefix codes of imploding: code lengths chosen from symbol counts, the codes the
// extractor assigns to those lengths, and the compressed description that opens an
// imploded member.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tools/packer/bit_writer.h"

namespace packer {

constexpr int SF_MAX_CODE_BITS = 16;

// Lengths (1 to max_bits) for every symbol, the unused ones included, since the
// description gives each symbol a length: an optimal prefix code under the limit
// (package-merge), complete (Kraft sum exactly 1) for two symbols or more.
std::vector<uint8_t> limited_code_lengths(std::span<const uint32_t> counts, int max_bits);

// The lengths (1 to SF_MAX_CODE_BITS) that cost the fewest bits in all: the symbols
// coded with them and their description, which takes a byte per run of equal lengths. Near the best, not always
// it (the search is by a price of code space); never more bits than the lengths of
// `limited_code_lengths`, and complete like them.
std::vector<uint8_t> described_code_lengths(std::span<const uint32_t> counts);

struct SfCode {
    uint16_t bits;   // the code, first bit in the highest of `length` bits
    uint8_t length;
};

// The codes the extractor gives these lengths: entries sorted by (length, symbol),
// counted up from the last entry, so the longest codes get the smallest values.
std::vector<SfCode> assign_sf_codes(std::span<const uint8_t> lengths);

// Description: one byte (count of description bytes - 1), then per run of up to 16
// symbols of equal length a byte with the length - 1 in its low nibble and the run - 1
// in its high nibble.
std::vector<uint8_t> sf_description(std::span<const uint8_t> lengths);

}  // namespace packer
