// The compression methods the packer offers, by name, and the one call that codes a
// member's data with any of them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace packer {

// ZIP method numbers.
constexpr uint16_t METHOD_STORED = 0;
constexpr uint16_t METHOD_SHRUNK = 1;
constexpr uint16_t METHOD_REDUCED_1 = 2;  // 2 to 5: compression factors 1 to 4
constexpr uint16_t METHOD_REDUCED_4 = 5;
constexpr uint16_t METHOD_IMPLODED = 6;

// A method with its settings: for imploding, the general purpose flag bits 1 and 2.
struct Coding {
    uint16_t method;
    uint16_t flags;
    friend bool operator==(const Coding&, const Coding&) = default;
};

// What the packer is asked for: one coding, or the smallest of all of them.
struct MethodChoice {
    bool best;
    Coding coding;  // when not best
};

// Every coding, in the order "best" tries them (a tie keeps the earlier one).
std::span<const Coding> all_codings();

// "stored", "shrink", "reduce1" .. "reduce4", "implode-4k", "implode-4k-lit",
// "implode-8k", "implode-8k-lit", "best"; the method numbers 0 to 5 are accepted too.
std::optional<MethodChoice> parse_method(std::string_view name);
std::string coding_name(const Coding& coding);

struct Encoded {
    Coding coding;
    std::vector<uint8_t> data;
};

Encoded encode(std::span<const uint8_t> input, const Coding& coding);
Encoded encode(std::span<const uint8_t> input, const MethodChoice& choice);

}  // namespace packer
