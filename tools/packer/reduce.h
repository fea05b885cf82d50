// Reducing (ZIP methods 2 to 5, compression factors 1 to 4): matches coded as DLE
// sequences, then every coded byte drawn from the follower set of the coded byte before.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tools/packer/match_finder.h"

namespace packer {

struct ReduceStats {
    uint32_t literals = 0;
    uint32_t matches = 0;
    uint32_t longest_distance = 0;  // bytes back
    uint32_t longest_match = 0;
    uint32_t follower_sets = 0;     // sets with at least one follower
    uint32_t followers = 0;         // followers in all sets together
};

// `factor` 1 to 4 (method 2 to 5).
std::vector<uint8_t> reduce(std::span<const uint8_t> input, int factor, ReduceStats* stats = nullptr);

// The same with matches found beforehand, by a MatchTable of `reduce_match_search()`
// over the same input: one table serves all four factors.
MatchSearch reduce_match_search();
// Gives up (nullopt) when the first round's member is larger than `give_up_above`:
// the later rounds gain too little to matter then. `first_round_size`, when given,
// receives the size of the first round's member either way.
std::optional<std::vector<uint8_t>> reduce(std::span<const uint8_t> input, int factor, const MatchTable& matches,
                                           size_t give_up_above, ReduceStats* stats = nullptr,
                                           size_t* first_round_size = nullptr);

}  // namespace packer
