// Hand-built archives of every method and setting, with the CRC-32 of what each member
// must decode to: the host tests extract them, the DOSBox comparison runs both builds on
// them, and the fuzz corpus is seeded from the same streams.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/unspool/unspool_run.h"

namespace unspool_test {

// By DOS file name (8.3). DAMAGED.ZIP holds members whose data is wrong on purpose.
std::map<std::string, Bytes> hand_built_archives();

// Pairs of members, in order, each ending in an imploded member whose distance code
// matches no entry, so that its copy reads the window at and beyond the next byte to be
// produced, after a member (or a stretch of its own output) whose copies might have left
// bytes there. Every such read gives zeros. With the output each member must give.
struct ExpectedMember {
    Member member;
    Bytes output;
};
std::vector<ExpectedMember> read_ahead_members();

// Fuzz seeds in the fuzz target's member form, by file name.
std::map<std::string, Bytes> fuzz_seeds();

}  // namespace unspool_test
