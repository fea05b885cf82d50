// State shared between the installer's rooms (all static, for the whole run).
#pragma once

#include <cstdint>

// Set to 1 when the installation stops on one of its errors; the configuration is then
// skipped. Leaving the destination form with Esc does not set it.
extern int16_t skip_configuration;

// The current copy progress line stands in row progress_row + 4 of the main window
// (screen row progress_row + 9). 3 at start, one more per copied volume.
extern uint16_t progress_row;
