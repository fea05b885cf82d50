// State shared between the installer's rooms (all static, for the whole run).
#pragma once

#include <cstdint>

// Set to 1 when the installation stops on one of its errors; the configuration is then
// skipped. Leaving the destination form with Esc does not set it.
extern int16_t skip_configuration;

// The installation stops on one of its errors, for the reason `text` (which the caller
// shows): sets skip_configuration, so that the program ends with exit code 1, and hands
// the reason to the platform, which says it again beside the screen where it can.
void halt_installation(const char* text);
