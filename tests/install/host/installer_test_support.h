// What the installer's screen tests share: key words, a clean installer on a fresh fake
// machine, and the title screen as the program draws it.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "install/configuration.h"
#include "install/destination_form.h"
#include "install/install_state.h"
#include "install/messages.h"
#include "install/program_flow.h"
#include "install/progress.h"
#include "install/screen.h"
#include "platform/fake/fake_platform.h"
#include "tests/support/bios_keys.h"
#include "tests/support/installer_reset.h"

namespace installer_test {

using namespace bios_keys;

inline void push_key_list(const std::vector<uint16_t>& keys) {
    for (uint16_t k : keys) fake::push_keys({k});
}

// Every piece of the installer's static state back to its start value.
inline void reset_installer() { fresh::reset_installer(); }

// Page 0 as the program shows it before it decides what to run.
inline void show_title_screen() {
    show_page(TITLE_PAGE);
    clear_page(TITLE_PAGE);
    draw_title_screen();
}

}  // namespace installer_test
