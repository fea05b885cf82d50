// BIOS video (INT 10h) and keyboard (INT 16h). Some video BIOSes lose BP in their
// services, so every call keeps it by hand.
#include "platform/platform.h"

namespace platform {

namespace {

void video_service(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)
                 :
                 : "cc", "memory", "esi", "edi");
}

}  // namespace

void bios_set_video_mode(uint8_t mode) { video_service(mode, 0, 0, 0); }

void bios_set_cursor_shape(uint8_t start_line, uint8_t end_line) {
    video_service(0x0100, 0, static_cast<uint16_t>(start_line << 8 | end_line), 0);
}

void bios_set_cursor_position(uint8_t page, uint8_t row, uint8_t column) {
    video_service(0x0200, static_cast<uint16_t>(page << 8), 0,
                  static_cast<uint16_t>(row << 8 | column));
}

void bios_select_page(uint8_t page) { video_service(static_cast<uint16_t>(0x0500 | page), 0, 0, 0); }

void show_way_out(bool) {}

uint16_t bios_read_key() {
    uint16_t key = 0x0000;
    asm volatile("int $0x16" : "+a"(key) : : "cc", "memory");
    return key;
}

}  // namespace platform
