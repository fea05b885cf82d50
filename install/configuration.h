// The sound and input menus and the game's configuration file.
#pragma once

#include <cstdint>

void run_configuration();
int16_t sound_menu();  // 1 confirmed with OK, 0 left with Esc
int16_t input_menu();
