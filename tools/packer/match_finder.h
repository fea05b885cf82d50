// Candidate matches for the LZ77 parsers of reducing and imploding: for every input
// position, the lengths reachable there, each with the nearest distance that reaches it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace packer {

struct Match {
    uint16_t length;    // bytes copied
    uint16_t distance;  // bytes back, 1 = the byte just before
};

struct MatchSearch {
    uint32_t max_distance;     // window size
    uint16_t min_length;       // 2 or 3
    uint16_t max_length;
    uint16_t chain_limit;      // earlier positions tried per position
    uint16_t long_enough;      // a match this long is taken as is: the positions it
                               // covers get no candidates of their own
};

// For position p, candidates(p) lists matches with strictly growing lengths; each has
// the smallest distance among all matches of at least its length. So every length L
// from min_length up to the last entry's length is available at the distance of the
// first entry whose length is L or more.
class MatchTable {
public:
    MatchTable(std::span<const uint8_t> input, const MatchSearch& search);

    std::span<const Match> candidates(size_t pos) const {
        return {matches_.data() + first_[pos], matches_.data() + first_[pos + 1]};
    }

private:
    std::vector<uint32_t> first_;  // [pos] index of pos's first candidate, size n + 1
    std::vector<Match> matches_;
};

}  // namespace packer
