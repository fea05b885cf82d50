/*
 * Builds a test's starting state in layers: reset_installer clears the fake machine and the
 * installer's variables, start_installer adds the hooks, and the page helpers then draw the
 * screens. progress_page runs title_screen itself, so a test needs only the last stage it wants.
 */
#include "tests/support/installer_reset.h"

#include <cstring>

#include "install/capture.h"
#include "install/capture_output.h"
#include "install/configuration.h"
#include "install/destination_form.h"
#include "install/install_state.h"
#include "install/messages.h"
#include "install/progress.h"
#include "install/screen.h"
#include "platform/fake/fake_platform.h"

namespace fresh {

void reset_installer() {
    fake::reset();
    skip_configuration = 0;
    progress_row = 3;
    dot_column = FIRST_DOT_COLUMN;
    current_page = 0;
    std::memset(window_slots, 0, sizeof window_slots);
    std::memset(&active_window, 0, sizeof active_window);
    reset_destination();
    sound_device = DEFAULT_SOUND_DEVICE;
    input_device = DEFAULT_INPUT_DEVICE;
    forget_captured_lines();
}

void start_installer() {
    reset_installer();
    remove_hooks();
    install_hooks();
}

void title_screen() {
    show_page(TITLE_PAGE);
    clear_page(TITLE_PAGE);
    draw_window(MAIN_WINDOW, 4, 4, 70, 15, colour::WHITE, colour::BLUE);
}

void progress_page() {
    title_screen();
    // Copied before the switch, so the progress page already holds the main window when it shows.
    copy_page(TITLE_PAGE, PROGRESS_PAGE);
    show_page(PROGRESS_PAGE);
}

}  // namespace fresh
