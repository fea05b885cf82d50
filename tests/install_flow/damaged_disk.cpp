#include "tests/install_flow/damaged_disk.h"

#include <cstdint>

#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"
#include "platform/platform.h"

namespace {

constexpr int EMPTY_READS_BEFORE_GIVING_UP = 100;

int reads_left = -1;  // -1: the disk is sound
int empty_reads = 0;

}  // namespace

// The linker sends the installer's far reads here (--wrap in CMakeLists.txt).
extern "C" platform::Result __real__ZN8platform13file_read_farEttt(uint16_t, uint16_t, uint16_t);
extern "C" platform::Result __wrap__ZN8platform13file_read_farEttt(uint16_t handle, uint16_t segment,
                                                                    uint16_t count) {
    if (reads_left == 0) {
        // A copier that keeps reading would never end: stop the test instead of hanging.
        if (++empty_reads > EMPTY_READS_BEFORE_GIVING_UP) {
            ADD_FAILURE() << "the copier goes on reading a disk that gives no bytes";
            throw fake::ProgramExit{255};
        }
        return platform::Result{0, 0};
    }
    if (reads_left > 0) --reads_left;
    return __real__ZN8platform13file_read_farEttt(handle, segment, count);
}

namespace damaged_disk {

void reset() {
    reads_left = -1;
    empty_reads = 0;
}

void reads_stop_after(int good_reads) { reads_left = good_reads; }

}  // namespace damaged_disk
