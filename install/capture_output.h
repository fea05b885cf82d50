// The portable half of the output capture: what a child program writes to standard output
// becomes progress dots behind "Decompressing files", one for each carriage return. On Linux
// the bytes arrive through the ConsoleSink (platform.h); on DOS the interrupt 21h handler
// (platform/dos/capture_hooks.S) counts the carriage returns and draws through
// draw_progress_dots.
#pragma once

#include <cstdint>

// Screen column of the next dot: just behind the 19-character label that starts in column
// 10. It only grows: the extractor runs once a program run.
extern uint16_t dot_column;
constexpr uint16_t FIRST_DOT_COLUMN = 29;

// Screen row of the dots: the progress line's row progress_row + 4 of the main window,
// whose interior starts in screen row 5.
constexpr uint16_t DOT_ROW_OFFSET = 9;

// One dot per carriage return in the bytes; everything else, line feeds included, is passed
// over. The lines are looked at too (see captured_error_line). Plain C linkage: the DOS
// handler calls it from assembly with the bytes copied into the installer's segment.
extern "C" void capture_console_output(const uint8_t* bytes, uint16_t count);

// What the capture has seen of the lines since forget_captured_lines: true when one of them
// was an error line, or the last one was left unfinished. Every line of a member that came
// out whole ends in "  done."; any other line but an empty one reports a failure (a DOS error, damaged data,
// an archive the extractor cannot read, an output it cannot create), and so does a member
// of a method it does not know, whose file stays empty.
void forget_captured_lines();
bool captured_error_line();

// Draws `count` dots side by side on current_page from dot_column on, in the row of the
// current progress line, and advances dot_column. Dots that would fall past the page's
// last cell are not drawn. Plain C linkage: the DOS handler calls it from assembly.
extern "C" void draw_progress_dots(uint16_t count);
