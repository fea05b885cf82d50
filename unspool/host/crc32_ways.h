// The ways of the CRC-32 run on Linux (crc32.h): sixteen tables (16 KB, sixteen bytes a
// step), and, where the processor multiplies without carries (checked when the program
// runs), folding 64 bytes a step: the register's worth of each 16 bytes is carried
// forward over the bytes that follow by two multiplications with x^n mod P, and only the
// last 16 bytes and the tail go through the tables.
#pragma once

#include <cstddef>
#include <cstdint>

#include "unspool/crc32.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace unspool {

namespace crc32_detail {

struct WideTables {
    uint32_t entry[16][256];
};
constexpr WideTables make_wide_tables() {
    WideTables t{};
    for (uint32_t n = 0; n < 256; ++n) t.entry[0][n] = TABLES.entry[0][n];
    for (uint32_t n = 0; n < 256; ++n)
        for (int k = 1; k < 16; ++k) t.entry[k][n] = t.entry[0][t.entry[k - 1][n] & 0xFF] ^ (t.entry[k - 1][n] >> 8);
    return t;
}
inline constexpr WideTables WIDE_TABLES = make_wide_tables();

// Sixteen bytes a step: byte i of a step goes through the table of the 15 - i bytes
// after it.
inline uint32_t update_by_tables(uint32_t crc, const uint8_t* bytes, size_t count) {
    const auto& t = WIDE_TABLES.entry;
    for (; count >= 16; count -= 16, bytes += 16) {
        uint32_t a, b, c, d;
        __builtin_memcpy(&a, bytes, 4);  // little-endian on every host we build for
        __builtin_memcpy(&b, bytes + 4, 4);
        __builtin_memcpy(&c, bytes + 8, 4);
        __builtin_memcpy(&d, bytes + 12, 4);
        a ^= crc;
        crc = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
              t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
              t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
              t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
    }
    for (; count > 0; --count, ++bytes) crc = t[0][(crc ^ *bytes) & 0xFF] ^ (crc >> 8);
    return crc;
}

#if defined(__x86_64__)
// In a 128-bit register loaded from 16 bytes, bit k stands for x^(127 - k): the first
// bit of the first byte is the highest power. A block's value carried n bits further on
// is value * x^n mod P. With the register's low and high halves H and L (value =
// H x^64 + L), that is H (x^(n+64) mod P) + L (x^n mod P): two multiplications of 64 by
// 32 bits. The multiplier is kept bit-reversed in 64 bits (bit j for x^(63 - j)), and as
// x^(e - 1) mod P in place of x^e: a carry-less product of two bit-reversed 64-bit
// values comes out one place short, and that one power of x makes it up.
constexpr uint64_t x_power_mod(uint32_t e) {
    uint64_t r = 1;  // bit d for x^d
    for (uint32_t i = 0; i < e; ++i) {
        r <<= 1;
        if (r & (1ull << 32)) r ^= 0x104C11DB7ull;
    }
    return r;
}
constexpr uint64_t reversed_64(uint64_t v) {
    uint64_t r = 0;
    for (int i = 0; i < 64; ++i) r |= ((v >> i) & 1) << (63 - i);
    return r;
}
struct FoldConstants {
    uint64_t high_half;  // for H: x^(n + 64) mod P
    uint64_t low_half;   // for L: x^n mod P
};
constexpr FoldConstants fold_constants(uint32_t n) {
    return {reversed_64(x_power_mod(n + 64 - 1)), reversed_64(x_power_mod(n - 1))};
}
inline constexpr FoldConstants FOLD_BY_64_BYTES = fold_constants(512);
inline constexpr FoldConstants FOLD_BY_16_BYTES = fold_constants(128);

// What `from` is worth at the place of `onto`, added to it.
__attribute__((target("pclmul"))) inline __m128i fold_onto(__m128i from, __m128i multipliers, __m128i onto) {
    const __m128i high = _mm_clmulepi64_si128(from, multipliers, 0x00);
    const __m128i low = _mm_clmulepi64_si128(from, multipliers, 0x11);
    return _mm_xor_si128(_mm_xor_si128(high, low), onto);
}

// For 64 bytes or more, on a processor that has the carry-less multiplication.
__attribute__((target("pclmul"))) inline uint32_t update_by_folding(uint32_t crc, const uint8_t* bytes,
                                                                     size_t count) {
    const auto load = [](const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    // The register goes into the first four bytes: the tables give the same for a
    // register of 0 over bytes that start with it added.
    __m128i lane0 = _mm_xor_si128(load(bytes), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i lane1 = load(bytes + 16);
    __m128i lane2 = load(bytes + 32);
    __m128i lane3 = load(bytes + 48);
    bytes += 64;
    count -= 64;
    const __m128i by_64 = _mm_set_epi64x(static_cast<long long>(FOLD_BY_64_BYTES.low_half),
                                         static_cast<long long>(FOLD_BY_64_BYTES.high_half));
    for (; count >= 64; count -= 64, bytes += 64) {
        lane0 = fold_onto(lane0, by_64, load(bytes));
        lane1 = fold_onto(lane1, by_64, load(bytes + 16));
        lane2 = fold_onto(lane2, by_64, load(bytes + 32));
        lane3 = fold_onto(lane3, by_64, load(bytes + 48));
    }
    const __m128i by_16 = _mm_set_epi64x(static_cast<long long>(FOLD_BY_16_BYTES.low_half),
                                         static_cast<long long>(FOLD_BY_16_BYTES.high_half));
    __m128i value = fold_onto(fold_onto(fold_onto(lane0, by_16, lane1), by_16, lane2), by_16, lane3);
    for (; count >= 16; count -= 16, bytes += 16) value = fold_onto(value, by_16, load(bytes));
    uint8_t last[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last), value);
    return update_by_tables(update_by_tables(0, last, 16), bytes, count);
}

// One question to the processor, when the first CRC needs it: the compiler's own check
// brings a start-up routine that asks over a dozen in every run, and under a virtual machine
// each is a trap to the host (some 5 microseconds here). Every x86-64 processor answers
// leaf 1.
inline bool can_fold() {
    static const bool has_carry_less_multiply = [] {
        unsigned eax, ebx, ecx, edx;
        __cpuid(1, eax, ebx, ecx, edx);
        return (ecx & bit_PCLMUL) != 0;
    }();
    return has_carry_less_multiply;
}
#endif

}  // namespace crc32_detail

}  // namespace unspool
