// Candidate matches for the LZ77 parsers of reducing and imploding: for every input
// position, the lengths reachable there, each with the nearest distance that reaches it.
#pragma once

#include <algorithm>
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
    // The table serves one parser, whose window and lengths are the search's: the
    // positions inside a match of NICE_LENGTH or more, which that parser steps over, are
    // not searched. (A table shared by parsers of other limits must search them all:
    // where one parser's match ends, another may stand inside it.)
    bool for_one_parser = false;
};

// A search whose candidates include those of both: each parser takes from it the
// candidates its own window and lengths allow.
MatchSearch covering(const MatchSearch& a, const MatchSearch& b);

// For position p, candidates(p) lists matches with strictly growing lengths; each has
// the smallest distance among all matches of at least its length. So every length L
// from min_length up to the last entry's length is available at the distance of the
// first entry whose length is L or more. Distances grow along the list, so a parser with
// a smaller window than the table's takes the entries up to its window: they are what a
// search of its own would have found, as the chains are walked nearest first.
// The parsers try every length of a candidate up to this one, and above it only the
// candidate's longest: long lengths all cost about the same, and the shorter ones
// would cost a parse step each for almost nothing.
constexpr int LENGTHS_TRIED_IN_FULL = 32;

inline int next_length_tried(int length, int longest) {
    return length >= LENGTHS_TRIED_IN_FULL && length < longest ? longest : length + 1;
}

// A match this long is taken as it is: the parsers go straight to its end and do not
// weigh the positions it covers, which in long repeats would cost much for nothing.
constexpr int NICE_LENGTH = 96;

// The longest of `candidates` within `max_distance`, its length cut to `max_length`;
// length 0 when there is none.
inline Match longest_within(std::span<const Match> candidates, uint32_t max_distance, int max_length) {
    Match longest{0, 0};
    for (const Match& m : candidates) {
        if (m.distance > max_distance) break;
        longest = {static_cast<uint16_t>(std::min<int>(m.length, max_length)), m.distance};
    }
    return longest;
}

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
