// The installer's start and end (install_main, declared in platform/platform.h).
#pragma once

// The title screen on the current page: the main window (slot 0, which it leaves
// selected), the title and the publisher's credit line.
void draw_title_screen();
