// 64-bit division for 16-bit code: g++ turns a division of 64-bit integers into calls
// to these libgcc helpers, and libgcc itself (32-bit protected-mode code) cannot be
// linked. Shift and subtract, with the hardware's 32-bit DIV when both operands fit.
#include <cstdint>

extern "C" {

uint64_t __udivmoddi4(uint64_t dividend, uint64_t divisor, uint64_t* remainder) {
    if (divisor == 0) __builtin_trap();  // as the hardware does for DIV by zero
    uint64_t quotient = 0, rest = 0;
    if ((dividend >> 32) == 0 && (divisor >> 32) == 0) {
        quotient = static_cast<uint32_t>(dividend) / static_cast<uint32_t>(divisor);
        rest = static_cast<uint32_t>(dividend) % static_cast<uint32_t>(divisor);
    } else {
        for (int bit = 63; bit >= 0; --bit) {
            // rest < divisor before the shift; when its top bit is set the shifted value
            // exceeds 64 bits and is surely at least the divisor.
            bool overflow = (rest >> 63) != 0;
            rest = (rest << 1) | ((dividend >> bit) & 1);
            if (overflow || rest >= divisor) {
                rest -= divisor;
                quotient |= uint64_t{1} << bit;
            }
        }
    }
    if (remainder != nullptr) *remainder = rest;
    return quotient;
}

uint64_t __udivdi3(uint64_t dividend, uint64_t divisor) {
    return __udivmoddi4(dividend, divisor, nullptr);
}

uint64_t __umoddi3(uint64_t dividend, uint64_t divisor) {
    uint64_t rest;
    __udivmoddi4(dividend, divisor, &rest);
    return rest;
}

// Signed: the quotient truncates toward zero, the remainder takes the dividend's sign.
int64_t __divmoddi4(int64_t dividend, int64_t divisor, int64_t* remainder) {
    uint64_t n = dividend < 0 ? 0 - static_cast<uint64_t>(dividend) : static_cast<uint64_t>(dividend);
    uint64_t d = divisor < 0 ? 0 - static_cast<uint64_t>(divisor) : static_cast<uint64_t>(divisor);
    uint64_t rest;
    uint64_t q = __udivmoddi4(n, d, &rest);
    if ((dividend < 0) != (divisor < 0)) q = 0 - q;
    if (dividend < 0) rest = 0 - rest;
    if (remainder != nullptr) *remainder = static_cast<int64_t>(rest);
    return static_cast<int64_t>(q);
}

int64_t __divdi3(int64_t dividend, int64_t divisor) {
    return __divmoddi4(dividend, divisor, nullptr);
}

int64_t __moddi3(int64_t dividend, int64_t divisor) {
    int64_t rest;
    __divmoddi4(dividend, divisor, &rest);
    return rest;
}

}  // extern "C"
