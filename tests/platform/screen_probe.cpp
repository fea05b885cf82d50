// A small program on the Linux platform for the terminal test: draws a framed window in
// colour on page 1, shows it, and writes the key words it reads to the file named by its
// parameter until Esc. With "--console" it writes CONSOLE_BYTES to standard output
// through the DOS file service and ends, without a screen.
#include <cstdio>
#include <cstring>

#include "tests/platform/screen_probe.h"

#include "platform/platform.h"

using namespace platform;

namespace {

void put(uint8_t page, int column, int row, uint8_t character, uint8_t attribute) {
    uint16_t at = static_cast<uint16_t>(page * TEXT_PAGE_BYTES + (row * TEXT_COLUMNS + column) * 2);
    text_poke(at, character);
    text_poke(static_cast<uint16_t>(at + 1), attribute);
}

void put_text(uint8_t page, int column, int row, const char* text, uint8_t attribute) {
    for (; *text; ++text, ++column) put(page, column, row, static_cast<uint8_t>(*text), attribute);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    if (std::strcmp(argv[1], "--console") == 0) {
        Result written = file_write(HANDLE_STDOUT, CONSOLE_BYTES, sizeof CONSOLE_BYTES - 1);
        return written.ok() && written.value == sizeof CONSOLE_BYTES - 1 ? 0 : 1;
    }
    std::FILE* keys = std::fopen(argv[1], "w");
    if (keys == nullptr) return 2;
    bios_set_video_mode(3);
    text_fill(0, 0xB0, 0x79, TEXT_CELLS);  // page 0: the background pattern, never shown here
    text_fill(TEXT_PAGE_BYTES, ' ', 0x07, TEXT_CELLS);
    put(1, 4, 4, 0xC9, 0x1F);
    for (int c = 5; c < 15; ++c) put(1, c, 4, 0xCD, 0x1F);
    put(1, 15, 4, 0xBB, 0x1F);
    put(1, 4, 5, 0xBA, 0x1F);
    put_text(1, 5, 5, " PROBE \x18\x19 ", 0x1E);
    put(1, 15, 5, 0xBA, 0x1F);
    put_text(1, 5, 6, "\xB0\xB1\xB2 \xFB \xCD\xCD\x10", 0x1F);
    put_text(1, 0, 24, "last row", 0x4F);
    put_text(1, 20, 10, " focus ", 0x1F);  // a menu line with the focus, white on blue
    put_text(1, 20, 11, " plain ", 0x17);  // and one without, light grey on blue
    bios_select_page(1);
    bios_set_cursor_shape(10, 12);
    bios_set_cursor_position(1, 5, 6);
    char_out(7);
    while (true) {
        uint16_t key = bios_read_key();
        std::fprintf(keys, "%04X\n", key);
        std::fflush(keys);
        if ((key & 0xFF) == 0x1B) break;
    }
    std::fclose(keys);
    program_exit(0);
}
