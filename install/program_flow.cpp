// The start and the end of the installer: the title screen, then the installation when
// started from a floppy drive, the configuration unless the installation failed, and a
// clean text screen at the end. Nothing but the current drive tells the two uses apart.
#include "install/capture.h"
#include "install/configuration.h"
#include "install/destination_form.h"
#include "install/install_state.h"
#include "install/installation.h"
#include "install/messages.h"
#include "install/program_flow.h"
#include "install/screen.h"
#include "platform/platform.h"

namespace {

constexpr uint8_t FIRST_HARD_DISK_DRIVE = 2;  // drive numbers 0 and 1 are A: and B:
// Exit codes (the DOS error level): an installation that stopped on one of its errors
// says so to whatever started the program.
constexpr int EXIT_DONE = 0;
constexpr int EXIT_HALTED = 1;

}  // namespace

void draw_title_screen() {
    draw_window(MAIN_WINDOW, 4, 4, 70, 15, colour::WHITE, colour::BLUE);
    put_text(TITLE_TEXT, 35, 1, ALIGN_CENTRE, colour::WHITE, colour::BLUE, -1);
    put_text(CREDIT_TEXT, 35, 5, ALIGN_CENTRE, colour::WHITE, colour::BLUE, -1);
}

int install_main(int, char**) {
    reset_destination();
    show_page(TITLE_PAGE);
    clear_page(TITLE_PAGE);
    // From here to remove_hooks every write to standard output and every critical error
    // goes through the installer's own handlers.
    install_hooks();
    draw_title_screen();

    if (platform::drive_current() < FIRST_HARD_DISK_DRIVE) run_installation();
    if (skip_configuration == 0) run_configuration();

    remove_hooks();
    platform::bios_set_video_mode(TEXT_MODE_80X25_COLOUR);  // blanks the screen
    show_page(TITLE_PAGE);
    set_cursor(10, 12, 0, 0);
    return skip_configuration == 0 ? EXIT_DONE : EXIT_HALTED;
}
