// Puts the fake machine and every piece of the installer's static state back to how a
// program run starts, so that each test begins as a new run of INSTALL.EXE.
#pragma once

namespace fresh {

// An empty C: (current), no floppy drive, no keys, no hooks on the fake, and every
// variable of the installer at its start value.
void reset_installer();

// As reset_installer, with the hooks taken as the program flow takes them before the
// title screen.
void start_installer();

// The title screen as the program flow leaves it: page 0 cleared, the main window drawn
// and selected.
void title_screen();
// Then the progress page as the installation shows it before the first copy.
void progress_page();

}  // namespace fresh
