#include "tests/install_flow/user_at_keyboard.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/fake/fake_platform.h"
#include "platform/platform.h"

namespace {

std::function<void()> action;
int reads = 0;

}  // namespace

// The linker sends the installer's key reads here (--wrap in CMakeLists.txt).
extern "C" uint16_t __real__ZN8platform13bios_read_keyEv();
extern "C" uint16_t __wrap__ZN8platform13bios_read_keyEv() {
    ++reads;
    if (action) action();
    return __real__ZN8platform13bios_read_keyEv();
}

namespace user {

void reset() {
    action = nullptr;
    reads = 0;
}

void before_each_key(std::function<void()> a) { action = std::move(a); }

int key_reads() { return reads; }

int disk_asked_for() {
    for (const std::string& line : fake::page_text(fake::visible_page())) {
        size_t at = line.find("Insert disk #");
        if (at != std::string::npos) return std::atoi(line.c_str() + at + 13);
    }
    return 0;
}

void inserts_disks_as_asked() { inserts_disks({}); }

void inserts_disks(std::vector<int> disks) {
    auto next = std::make_shared<size_t>(0);
    before_each_key([disks, next] {
        int asked = disk_asked_for();
        if (asked == 0) return;
        fake::change_disk('A', *next < disks.size() ? disks[(*next)++] : asked - 1);
    });
}

}  // namespace user
