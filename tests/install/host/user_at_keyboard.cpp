#include "tests/install/host/user_at_keyboard.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/fake/fake_platform.h"
#include "platform/platform.h"

namespace user {

void before_each_key(std::function<void()> action) { fake::before_each_key(std::move(action)); }

int key_reads() { return fake::key_waits(); }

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
