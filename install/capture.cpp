#include "install/capture.h"

#include "install/capture_output.h"
#include "install/progress.h"
#include "platform/platform.h"
#include "platform/runtime.h"

namespace {

constexpr uint8_t CARRIAGE_RETURN = 0x0D;
constexpr uint8_t LINE_FEED = 0x0A;

// The extractor's lines as far as the installer must know them: a member that came out
// whole ends its line in CLEAN_LINE_END; a member of a method it cannot decode ends so too,
// but its line begins with UNKNOWN_METHOD_LINE and its file is left empty.
constexpr char CLEAN_LINE_END[] = "  done.";
constexpr char UNKNOWN_METHOD_LINE[] = "Unknown compression method.";
constexpr uint16_t END_LENGTH = sizeof CLEAN_LINE_END - 1;
constexpr uint16_t HEAD_LENGTH = sizeof UNKNOWN_METHOD_LINE - 1;

// The line being written: its first and its last few bytes (line feeds left out).
char line_head[HEAD_LENGTH];
char line_end[END_LENGTH];
uint16_t line_length;    // bytes so far, held at its top for a line longer than that
bool error_line_seen;

void take_line_byte(uint8_t byte) {
    if (line_length < HEAD_LENGTH) line_head[line_length] = static_cast<char>(byte);
    memmove(line_end, line_end + 1, END_LENGTH - 1);
    line_end[END_LENGTH - 1] = static_cast<char>(byte);
    if (line_length != UINT16_MAX) ++line_length;
}

// An empty line reports nothing (the extractor writes none; a command interpreter may), so
// it is no error.
void end_line() {
    bool ends_done = line_length >= END_LENGTH && memcmp(line_end, CLEAN_LINE_END, END_LENGTH) == 0;
    bool unknown_method = line_length >= HEAD_LENGTH && memcmp(line_head, UNKNOWN_METHOD_LINE, HEAD_LENGTH) == 0;
    bool clean = line_length == 0 || (ends_done && !unknown_method);
    if (!clean) error_line_seen = true;
    line_length = 0;
}

}  // namespace

void install_hooks() {
    platform::set_child_console_sink(capture_console_output);
    platform::capture_interrupts_take();
}

void remove_hooks() {
    platform::capture_interrupts_give_back();
    platform::set_child_console_sink(nullptr);
}

void capture_console_output(const uint8_t* bytes, uint16_t count) {
    uint16_t returns = 0;
    for (uint16_t i = 0; i < count; ++i) {
        if (bytes[i] == CARRIAGE_RETURN) {
            ++returns;
            end_line();
        } else if (bytes[i] != LINE_FEED) {
            take_line_byte(bytes[i]);
        }
    }
    draw_progress_dots(returns);
}

void forget_captured_lines() {
    line_length = 0;
    error_line_seen = false;
}

bool captured_error_line() { return error_line_seen || line_length != 0; }
