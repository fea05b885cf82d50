// Bits packed least significant first, the order in which the extractor's bit reader
// hands them out: the first bit written becomes bit 0 of the first byte.
#pragma once

#include <cstdint>
#include <vector>

namespace packer {

class BitWriter {
public:
    // Appends the low `count` bits of `value` (0 to 32), lowest bit first.
    void put(uint32_t value, int count) {
        if (count == 0) return;
        value &= count == 32 ? 0xFFFFFFFFu : ((1u << count) - 1u);
        pending_ |= static_cast<uint64_t>(value) << pending_bits_;
        pending_bits_ += count;
        total_bits_ += static_cast<uint64_t>(count);
        while (pending_bits_ >= 8) {
            bytes_.push_back(static_cast<uint8_t>(pending_));
            pending_ >>= 8;
            pending_bits_ -= 8;
        }
    }

    // Appends a prefix code whose first bit is the code's most significant one: the
    // Shannon-Fano decoder reads a code one bit at a time, first bit first.
    void put_code_msb_first(uint32_t code, int length) {
        uint32_t reversed = 0;
        for (int i = 0; i < length; ++i) reversed |= ((code >> i) & 1u) << (length - 1 - i);
        put(reversed, length);
    }

    uint64_t bit_count() const { return total_bits_; }

    // The bytes written; the last one is padded with zero bits.
    std::vector<uint8_t> take() {
        if (pending_bits_ > 0) bytes_.push_back(static_cast<uint8_t>(pending_));
        pending_ = 0;
        pending_bits_ = 0;
        total_bits_ = 0;
        return std::move(bytes_);
    }

private:
    std::vector<uint8_t> bytes_;
    uint64_t pending_ = 0;      // bits not yet moved into bytes_, lowest first
    int pending_bits_ = 0;      // how many of them (0 to 7 between calls)
    uint64_t total_bits_ = 0;
};

}  // namespace packer
