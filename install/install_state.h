// State shared between the installer's rooms (all static, for the whole run).
#pragma once

#include <cstdint>

// Set to 1 when the installation stops on one of its errors; the configuration is then
// skipped. Leaving the destination form with Esc does not set it.
extern int16_t skip_configuration;
