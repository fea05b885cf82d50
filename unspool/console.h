// Standard output of the extractor. Every message is written (and so flushed) at once, as
// one DOS write on handle 1: the installer's capture sees each message as soon as it is
// made, and a progress dot the moment its block has been written.
#pragma once

#include <cstdint>

namespace unspool {

// Writes `count` bytes to standard output. A write that fails ends the program at once
// with a non-zero exit code (the DOS error code); one that takes fewer bytes than given
// (standard output redirected to a full disk) ends it with 101.
void console_write(const char* bytes, uint16_t count);

// Writes a NUL-terminated text.
void console_text(const char* text);

// Exit code of a console write that was taken only in part.
constexpr uint8_t EXIT_CONSOLE_SHORT_WRITE = 101;

// Writes a line that reports a failure (a DOS error, damaged data, a header or method the
// extractor cannot read, an output it cannot create). Once one has been written the
// extraction is not whole, and the exit code says so.
void console_error_line(const char* bytes, uint16_t count);
void console_error_text(const char* text);
bool error_line_written();
void forget_error_lines();  // at the start of a run

// Exit codes of an extraction: whole, or with at least one error line (or no archive).
constexpr uint8_t EXIT_EXTRACTED = 0;
constexpr uint8_t EXIT_NOT_EXTRACTED = 1;

}  // namespace unspool
