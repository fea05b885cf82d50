// Methods 2 to 5 (reducing, compression factors 1 to 4): follower-set coded bytes,
// expanded by a DLE run scheme that copies earlier output.
#pragma once

namespace unspool {

// Decodes the current member until its uncompressed size is reached or its input is
// used up.
void unreduce();

// Empties the follower sets. Called once at start: a slot above its set's count, which
// only damaged data selects, then gives 0 rather than whatever the storage held.
void clear_follower_sets();

}  // namespace unspool
