// CRC-32 of the ZIP local header (polynomial EDB88320h, reflected, initial and final
// value FFFFFFFFh), computed over each member's output as its blocks are written.
#pragma once

#include <cstddef>
#include <cstdint>

namespace unspool {

namespace crc32_detail {
struct Table {
    uint32_t entry[256];
};
constexpr Table make_table() {
    Table t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t.entry[n] = c;
    }
    return t;
}
inline constexpr Table TABLE = make_table();
}  // namespace crc32_detail

// Running register: start with CRC32_START, feed blocks, finish with crc32_final.
constexpr uint32_t CRC32_START = 0xFFFFFFFFu;

inline uint32_t crc32_update(uint32_t crc, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i)
        crc = crc32_detail::TABLE.entry[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

constexpr uint32_t crc32_final(uint32_t crc) { return crc ^ 0xFFFFFFFFu; }

}  // namespace unspool
