// copy_forward on Linux: the runs' copy within the window (run_tools.h). copy_back hands
// it a source and a target in the window, the source all the member's and neither of
// them reaching the window's end; a source above the target (or at it, a whole window
// back) is one that lies behind the window's start, reached across it.
#include "unspool/host/run_tools.h"

namespace unspool {

void copy_forward(uint8_t* to, const uint8_t* source, uint16_t count) {
    const uint16_t back = static_cast<uint16_t>(source < to ? to - source : to - source + WINDOW_SIZE);
    copy_in_window(to, back, count, true);
}

}  // namespace unspool
