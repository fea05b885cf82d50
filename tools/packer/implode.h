// Imploding (ZIP method 6): LZ77 over a 4 KB or 8 KB dictionary, literals, lengths and
// the high part of distances coded with prefix codes described at the member's start.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "tools/packer/match_finder.h"

namespace packer {

// General purpose flag bits of an imploded member.
constexpr uint16_t IMPLODE_FLAG_8K_DICTIONARY = 0x02;
constexpr uint16_t IMPLODE_FLAG_LITERAL_TREE = 0x04;

struct ImplodeStats {
    uint32_t literals = 0;
    uint32_t matches = 0;
    uint32_t longest_distance = 0;  // bytes back
    uint32_t longest_match = 0;
    uint32_t length_escapes = 0;    // matches coded with length symbol 63 and its extra byte
    uint32_t longest_code = 0;      // bits of the longest code written from any of the trees
};

// `flags`: IMPLODE_FLAG_8K_DICTIONARY and/or IMPLODE_FLAG_LITERAL_TREE.
std::vector<uint8_t> implode(std::span<const uint8_t> input, uint16_t flags,
                             ImplodeStats* stats = nullptr);

// The same with matches found beforehand, by a MatchTable of `implode_match_search()`
// over the same input: one table serves all four settings.
MatchSearch implode_match_search();
// Gives up (nullopt) when the first round's member is larger than `give_up_above`:
// the later rounds gain too little to matter then.
std::optional<std::vector<uint8_t>> implode(std::span<const uint8_t> input, uint16_t flags, const MatchTable& matches,
                                            size_t give_up_above, ImplodeStats* stats = nullptr);

// The same in two steps, for choosing among settings before any member is written: the
// parse, whose size is known within the bounds below, then the member made of it.
struct ImplodeParse;
class ImplodePlan {
public:
    ImplodePlan(std::span<const uint8_t> input, std::unique_ptr<ImplodeParse> parse, uint64_t bits,
                uint64_t description_bits);
    ImplodePlan(ImplodePlan&&) noexcept;
    ImplodePlan& operator=(ImplodePlan&&) noexcept;
    ~ImplodePlan();

    // The member's size with code lengths fitted to the counts alone: `write` makes it
    // no larger, and no smaller than `smallest_possible`.
    size_t size() const;
    size_t smallest_possible() const;
    // With `weigh_descriptions` false the lengths are those fitted to the counts alone,
    // and the member is `size()` bytes: quicker, for the smallest inputs.
    std::vector<uint8_t> write(ImplodeStats* stats = nullptr, bool weigh_descriptions = true) const;

private:
    std::span<const uint8_t> input_;  // the caller's, which must outlive the plan
    std::unique_ptr<ImplodeParse> parse_;
    uint64_t bits_;
    uint64_t description_bits_;       // of the trees, within bits_
};

// `input` and `matches` must outlive the plan: writing it may parse once more.
std::optional<ImplodePlan> plan_implode(std::span<const uint8_t> input, uint16_t flags, const MatchTable& matches,
                                        size_t give_up_above);

}  // namespace packer
