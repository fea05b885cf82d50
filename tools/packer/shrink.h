// Shrinking (ZIP method 1): dynamic LZW with codes of 9 to 13 bits.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace packer {

struct ShrinkStats {
    int widest_code_bits = 0;  // 9 to 13; 0 for empty input
    int partial_clears = 0;    // 256,2 pairs written
    uint32_t codes = 0;        // string codes written, control pairs not counted
};

std::vector<uint8_t> shrink(std::span<const uint8_t> input, ShrinkStats* stats = nullptr);

}  // namespace packer
