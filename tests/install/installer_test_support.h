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
#include "install/screen.h"
#include "platform/fake/fake_platform.h"

namespace installer_test {

// BIOS key words as the keyboard gives them.
constexpr uint16_t UP = 0x4800;
constexpr uint16_t DOWN = 0x5000;
constexpr uint16_t LEFT = 0x4B00;
constexpr uint16_t ENTER = 0x1C0D;
constexpr uint16_t ESC = 0x011B;
constexpr uint16_t BACKSPACE = 0x0E08;
constexpr uint16_t SPACE = 0x3920;  // "any key" for a message box
constexpr uint16_t key(char c) { return static_cast<uint8_t>(c); }

inline void push_key_list(const std::vector<uint16_t>& keys) {
    for (uint16_t k : keys) fake::push_keys({k});
}

// Every piece of the installer's static state back to its start value.
inline void reset_installer() {
    fake::reset();
    current_page = 0;
    std::memset(window_slots, 0, sizeof window_slots);
    std::memset(&active_window, 0, sizeof active_window);
    sound_device = DEFAULT_SOUND_DEVICE;
    input_device = DEFAULT_INPUT_DEVICE;
    std::strcpy(dest_drive, DEFAULT_DEST_DRIVE);
    std::strcpy(dest_dir, DEFAULT_DEST_DIR);
    skip_configuration = 0;
    progress_row = 3;
}

// Page 0 as the program shows it before it decides what to run.
inline void show_title_screen() {
    show_page(TITLE_PAGE);
    clear_page(TITLE_PAGE);
    draw_title_screen();
}

}  // namespace installer_test
