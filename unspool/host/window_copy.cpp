// copy_forward on Linux: moves of a fixed size wherever the source does not overlap
// what the copy produces.
#include "unspool/host/run_tools.h"

namespace unspool {

void copy_forward(uint8_t* to, const uint8_t* source, uint16_t count) {
    copy_forward_by_moves(to, source, count);
}

}  // namespace unspool
