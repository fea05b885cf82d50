#include "tools/packer/methods.h"

#include <array>

#include "tools/packer/implode.h"
#include "tools/packer/reduce.h"
#include "tools/packer/shrink.h"

namespace packer {
namespace {

constexpr std::array<Coding, 10> codings = {{
    {METHOD_STORED, 0},
    {METHOD_SHRUNK, 0},
    {METHOD_REDUCED_1, 0},
    {METHOD_REDUCED_1 + 1, 0},
    {METHOD_REDUCED_1 + 2, 0},
    {METHOD_REDUCED_4, 0},
    {METHOD_IMPLODED, 0},
    {METHOD_IMPLODED, IMPLODE_FLAG_LITERAL_TREE},
    {METHOD_IMPLODED, IMPLODE_FLAG_8K_DICTIONARY},
    {METHOD_IMPLODED, IMPLODE_FLAG_8K_DICTIONARY | IMPLODE_FLAG_LITERAL_TREE},
}};

constexpr std::array<std::string_view, codings.size()> names = {
    "stored",     "shrink",         "reduce1",    "reduce2",       "reduce3",
    "reduce4",    "implode-4k",     "implode-4k-lit", "implode-8k", "implode-8k-lit",
};

}  // namespace

std::span<const Coding> all_codings() { return codings; }

std::optional<MethodChoice> parse_method(std::string_view name) {
    if (name == "best") return MethodChoice{true, {}};
    for (size_t i = 0; i < codings.size(); ++i)
        if (name == names[i]) return MethodChoice{false, codings[i]};
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '5')
        return MethodChoice{false, {static_cast<uint16_t>(name[0] - '0'), 0}};
    return std::nullopt;
}

std::string coding_name(const Coding& coding) {
    for (size_t i = 0; i < codings.size(); ++i)
        if (codings[i] == coding) return std::string(names[i]);
    return "method " + std::to_string(coding.method);
}

Encoded encode(std::span<const uint8_t> input, const Coding& coding) {
    switch (coding.method) {
        case METHOD_SHRUNK:
            return {coding, shrink(input)};
        case METHOD_IMPLODED:
            return {coding, implode(input, coding.flags)};
        default:
            if (coding.method >= METHOD_REDUCED_1 && coding.method <= METHOD_REDUCED_4)
                return {coding, reduce(input, coding.method - METHOD_REDUCED_1 + 1)};
            return {{METHOD_STORED, 0}, std::vector<uint8_t>(input.begin(), input.end())};
    }
}

Encoded encode(std::span<const uint8_t> input, const MethodChoice& choice) {
    if (!choice.best) return encode(input, choice.coding);
    Encoded smallest = encode(input, codings[0]);
    for (size_t i = 1; i < codings.size(); ++i) {
        Encoded candidate = encode(input, codings[i]);
        if (candidate.data.size() < smallest.data.size()) smallest = std::move(candidate);
    }
    return smallest;
}

}  // namespace packer
