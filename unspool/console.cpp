/*
 * Passes each message through console_write, which returns only when the whole count was taken.
 * The error variants set a flag before writing, and it stays set until forget_error_lines clears
 * it.
 */
#include "unspool/console.h"

#include "platform/platform.h"
#include "platform/runtime.h"

namespace unspool {

void console_write(const char* bytes, uint16_t count) {
    if (count == 0) return;  // a write of 0 bytes would truncate a redirected file
    platform::Result r = platform::file_write(platform::HANDLE_STDOUT, bytes, count);
    // The exit code is one byte: an error of 256 would narrow to 0 and read as success, so it
    // becomes 1.
    if (!r.ok()) platform::program_exit(static_cast<uint8_t>(r.error < 256 ? r.error : 1));
    if (r.value != count) platform::program_exit(EXIT_CONSOLE_SHORT_WRITE);
}

void console_text(const char* text) { console_write(text, static_cast<uint16_t>(strlen(text))); }

namespace {
bool error_written = false;
}

void console_error_line(const char* bytes, uint16_t count) {
    error_written = true;
    console_write(bytes, count);
}

void console_error_text(const char* text) { console_error_line(text, static_cast<uint16_t>(strlen(text))); }

bool error_line_written() { return error_written; }

void forget_error_lines() { error_written = false; }

}  // namespace unspool
