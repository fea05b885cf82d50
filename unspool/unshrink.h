// Method 1 (shrinking): dynamic LZW with codes of 9 to 13 bits and partial clearing.
#pragma once

namespace unspool {

// Decodes the current member from the bit reader into the output window; returns when
// the member's declared size is reached or its input is used up (or, for damaged data,
// when a code leads nowhere).
void unshrink();

}  // namespace unspool
