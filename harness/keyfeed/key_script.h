// The key scripts of the resident test helper KEYFEED.COM (the format is described at the
// top of keyfeed.cpp). The same reader serves the helper on DOS and the host tests, which
// replay a script into the fake platform, so both sides see the very same keys.
//
// Freestanding: no library beyond <stdint.h> and <stddef.h>, so that it builds for the
// real-mode helper too.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace key_script {

enum Operation : uint8_t {
    KEY,          // answer a key wait with `key`
    DUMP,         // write the visible text page to the next numbered file
    DUMP_FOLDER,  // the folder later dumps go to: first_text
    MOVE,         // move (rename) the file first_text to second_text, replacing it
    SHOT,         // write the cursor to the next numbered file, then wait until it is removed
    FONT,         // write the video BIOS's 8x16 font to FONT.BIN of the dump folder
};

struct Command {
    uint8_t operation;
    uint16_t key;          // KEY: the BIOS key word
    uint16_t first_text;   // offsets into Script::texts
    uint16_t second_text;
};

constexpr uint16_t MAX_COMMANDS = 1024;
constexpr uint16_t TEXT_BYTES = 2048;

struct Script {
    Command commands[MAX_COMMANDS];
    uint16_t command_count;
    char texts[TEXT_BYTES];  // NUL-terminated texts of DUMP_FOLDER and MOVE
    uint16_t texts_used;
};

// Key waits after the last command are answered with Esc, so that a program under test
// always finds its way out instead of waiting for a keyboard nobody types on.
constexpr uint16_t END_OF_SCRIPT_KEY = 0x011B;

// Reads the script text (`length` bytes, lines ended by CR LF or LF) into `script`.
// Result: 0 when every line was understood, else the number (from 1) of the first line
// that was not, or that did not fit.
uint16_t parse(const char* text, uint16_t length, Script& script);

inline const char* text_of(const Script& script, uint16_t offset) { return script.texts + offset; }

}  // namespace key_script
