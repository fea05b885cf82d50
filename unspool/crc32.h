// CRC-32 of the ZIP local header (polynomial EDB88320h, reflected, initial and final
// value FFFFFFFFh), computed over each member's output as its blocks are written.
//
// The method is the table of the register's change for each byte, one byte a step
// (crc32.cpp). Each target has a faster run for the bulk of a block (chunk_run.h's
// switch turns it off too): four bytes a step through four tables on DOS, in assembly
// (unspool/dos/crc32_run.cpp); sixteen through sixteen tables, or folding by carry-less
// multiplication where the processor has it, on Linux (unspool/host/crc32_run.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace unspool {

namespace crc32_detail {
// Table k gives the register's change for a byte followed by k zero bytes, so that the
// lookups of a step of four bytes are independent of one another. Table 0 is the one the
// method uses.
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

uint32_t crc32_update(uint32_t crc, const uint8_t* bytes, size_t count);

constexpr uint32_t crc32_final(uint32_t crc) { return crc ^ 0xFFFFFFFFu; }

// A target's fast run over the first bytes of a block: as many as it takes faster than
// the method would, into `crc`; gives how many it took (the method does the rest).
size_t crc32_run(uint32_t& crc, const uint8_t* bytes, size_t count);

}  // namespace unspool
