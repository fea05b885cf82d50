// The sixteen colours of the colour text mode as a VGA card shows them, and their nearest
// match among the fixed colours of a 256-colour terminal. Host-only, pure.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace terminal_colours {

// 0xRRGGBB of colour numbers 0 (black) to 15 (white).
inline constexpr uint32_t VGA_RGB[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// 0xRRGGBB of a 256-colour terminal's colour 16 to 255: a 6 x 6 x 6 cube, then 24 greys.
// Colours 0 to 15 are left out: they are the user's palette, whatever it holds.
constexpr uint32_t xterm_rgb(int index) {
    if (index >= 232) {
        uint32_t grey = static_cast<uint32_t>(8 + (index - 232) * 10);
        return grey << 16 | grey << 8 | grey;
    }
    constexpr uint32_t LEVEL[6] = {0, 95, 135, 175, 215, 255};
    int cube = index - 16;
    return LEVEL[cube / 36] << 16 | LEVEL[cube / 6 % 6] << 8 | LEVEL[cube % 6];
}

constexpr int nearest_xterm_colour(uint32_t rgb) {
    int best = 16;
    long best_distance = -1;
    for (int index = 16; index < 256; ++index) {
        uint32_t other = xterm_rgb(index);
        long distance = 0;
        for (int shift : {16, 8, 0}) {
            long d = static_cast<long>((rgb >> shift) & 0xFF) - static_cast<long>((other >> shift) & 0xFF);
            distance += d * d;
        }
        if (best_distance < 0 || distance < best_distance) {
            best = index;
            best_distance = distance;
        }
    }
    return best;
}

}  // namespace terminal_colours
