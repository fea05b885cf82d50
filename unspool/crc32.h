// CRC-32 of the ZIP local header (polynomial EDB88320h, reflected, initial and final
// value FFFFFFFFh), computed over each member's output as its blocks are written.
//
// Four bytes a step through four tables (4 KB): table k gives the register's change for
// a byte followed by k zero bytes, so the four lookups of a step are independent of one
// another and cost about a third of the instructions of a byte-at-a-time loop.
#pragma once

#include <cstddef>
#include <cstdint>

namespace unspool {

namespace crc32_detail {
struct Tables {
    uint32_t entry[4][256];
};
constexpr Tables make_tables() {
    Tables t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t.entry[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; ++n)
        for (int k = 1; k < 4; ++k) t.entry[k][n] = t.entry[0][t.entry[k - 1][n] & 0xFF] ^ (t.entry[k - 1][n] >> 8);
    return t;
}
inline constexpr Tables TABLES = make_tables();
}  // namespace crc32_detail

// Running register: start with CRC32_START, feed blocks, finish with crc32_final.
constexpr uint32_t CRC32_START = 0xFFFFFFFFu;

inline uint32_t crc32_update(uint32_t crc, const uint8_t* bytes, size_t count) {
    const auto& t = crc32_detail::TABLES.entry;
    for (; count >= 4; count -= 4, bytes += 4) {
        uint32_t word;
        __builtin_memcpy(&word, bytes, 4);  // little-endian on both targets; a plain load
        crc ^= word;
        crc = t[3][crc & 0xFF] ^ t[2][(crc >> 8) & 0xFF] ^ t[1][(crc >> 16) & 0xFF] ^ t[0][crc >> 24];
    }
    for (; count > 0; --count, ++bytes) crc = t[0][(crc ^ *bytes) & 0xFF] ^ (crc >> 8);
    return crc;
}

constexpr uint32_t crc32_final(uint32_t crc) { return crc ^ 0xFFFFFFFFu; }

}  // namespace unspool
