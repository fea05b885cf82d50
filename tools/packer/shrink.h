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
    int clear_width = 0;       // widest code allowed before the dictionary is cleared,
                               // or SHRINK_NO_CLEARING, SHRINK_CLEAR_WHEN_WORSE
    uint32_t clears_held_back = 0;  // codes after which a clear was due but the code was a leaf
};

// The smallest of the codings with every clearing limit.
std::vector<uint8_t> shrink(std::span<const uint8_t> input, ShrinkStats* stats = nullptr);
// Codes widen to 13 bits and the full dictionary is kept to the end: no partial clears.
constexpr int SHRINK_NO_CLEARING = 14;
// Codes widen to 13 bits; the full dictionary is kept while the input codes about as
// well as it has since the dictionary filled, and partly cleared when a stretch of
// input codes clearly worse.
constexpr int SHRINK_CLEAR_WHEN_WORSE = 15;

// One coding: codes of at most `clear_width` bits (9 to 13); the dictionary is partly
// cleared whenever every code of that width is in use (at 13, when the table is full).
// SHRINK_NO_CLEARING: never cleared; SHRINK_CLEAR_WHEN_WORSE: cleared when the full
// dictionary falls behind.
std::vector<uint8_t> shrink(std::span<const uint8_t> input, int clear_width, ShrinkStats* stats = nullptr);

}  // namespace packer
