/*
 * The string form hands its bytes to the bitwise loop.
 */
#include "tests/support/crc_oracle.h"

uint32_t crc32_oracle(std::span<const uint8_t> bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t c : bytes) {
        crc ^= c;
        // The mask is all ones when the low bit is set, otherwise zero.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

uint32_t crc32_oracle(std::string_view bytes) {
    return crc32_oracle(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}
