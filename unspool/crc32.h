// CRC-32 of the ZIP local header (polynomial EDB88320h, reflected, initial and final
// value FFFFFFFFh), computed over each member's output as its blocks are written.
//
// Four bytes a step through four tables (4 KB): table k gives the register's change for
// a byte followed by k zero bytes, so the four lookups of a step are independent of one
// another and cost about a third of the instructions of a byte-at-a-time loop. On DOS the
// step is written out in assembly, with the register kept in a register throughout:
// twelve instructions for four bytes.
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
#if defined(MORVA_DOS)
    uint32_t words = static_cast<uint32_t>(count >> 2);
    uint32_t tail = static_cast<uint32_t>(count & 3);
    const uint8_t* at = bytes;
    if (words != 0) {
        asm volatile("1:\n\t"
            "lodsl (%%esi), %%eax\n\t"
            "xorl %%edx, %%eax\n\t"
            "movzbl %%al, %%ebx\n\t"
            "movl %c[t3](,%%ebx,4), %%edx\n\t"
            "movzbl %%ah, %%ebx\n\t"
            "xorl %c[t2](,%%ebx,4), %%edx\n\t"
            "shrl $16, %%eax\n\t"
            "movzbl %%al, %%ebx\n\t"
            "xorl %c[t1](,%%ebx,4), %%edx\n\t"
            "movzbl %%ah, %%ebx\n\t"
            "xorl %c[t0](,%%ebx,4), %%edx\n\t"
            "addr32 loop 1b"
            : "+d"(crc), "+S"(at), "+c"(words)
            : [t0] "i"(t[0]), [t1] "i"(t[1]), [t2] "i"(t[2]), [t3] "i"(t[3])
            : "eax", "ebx", "cc", "memory");
    }
    for (; tail > 0; --tail, ++at) crc = t[0][(crc ^ *at) & 0xFF] ^ (crc >> 8);
    return crc;
#else
    for (; count >= 4; count -= 4, bytes += 4) {
        uint32_t word;
        __builtin_memcpy(&word, bytes, 4);  // little-endian on both targets; a plain load
        crc ^= word;
        crc = t[3][crc & 0xFF] ^ t[2][(crc >> 8) & 0xFF] ^ t[1][(crc >> 16) & 0xFF] ^ t[0][crc >> 24];
    }
    for (; count > 0; --count, ++bytes) crc = t[0][(crc ^ *bytes) & 0xFF] ^ (crc >> 8);
    return crc;
#endif
}

constexpr uint32_t crc32_final(uint32_t crc) { return crc ^ 0xFFFFFFFFu; }

}  // namespace unspool
