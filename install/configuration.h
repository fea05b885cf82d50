// The sound and input menus and the game's configuration file.
#pragma once

#include <cstdint>

// The user's choices, kept through both menus. The file holds only their low bytes.
extern int16_t sound_device;  // 0 no sound, 1 speaker, 2 Adlib/Sound Blaster, 3 Roland; 0 at start
extern int16_t input_device;  // 0 keyboard, 1 mouse; 1 at start

constexpr int16_t SOUND_DEVICE_COUNT = 4;
constexpr int16_t INPUT_DEVICE_COUNT = 2;
constexpr int16_t DEFAULT_SOUND_DEVICE = 0;
constexpr int16_t DEFAULT_INPUT_DEVICE = 1;

// Size of "MVCONSAV.$$$" as it is created here: the two choices, a 32-bit value of the
// game's and eight saved-game slots of 31 bytes.
constexpr uint16_t SAVE_SLOT_COUNT = 8;
constexpr uint16_t SAVE_SLOT_BYTES = 31;
constexpr uint16_t CONFIGURATION_FILE_BYTES = 2 + 4 + SAVE_SLOT_COUNT * SAVE_SLOT_BYTES;
static_assert(CONFIGURATION_FILE_BYTES == 254);

void run_configuration();
int16_t sound_menu();  // 1 confirmed with OK, 0 left with Esc
int16_t input_menu();
