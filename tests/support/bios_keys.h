// BIOS key words as INT 16h gives them: scan code in the high byte, character in the low.
// Freestanding (<stdint.h> only): the real-mode key feeder of the harness reads its
// scripts' key names from here too.
#pragma once

#include <stdint.h>

namespace bios_keys {

constexpr uint16_t UP = 0x4800;
constexpr uint16_t DOWN = 0x5000;
constexpr uint16_t LEFT = 0x4B00;
constexpr uint16_t RIGHT = 0x4D00;
constexpr uint16_t ENTER = 0x1C0D;
constexpr uint16_t ESC = 0x011B;
constexpr uint16_t BACKSPACE = 0x0E08;
constexpr uint16_t TAB = 0x0F09;
constexpr uint16_t SPACE = 0x3920;  // "any key" for a message box
// A character key as a test types it (scan code left 0: the programs read the character).
constexpr uint16_t key(char c) { return static_cast<uint8_t>(c); }

}  // namespace bios_keys
