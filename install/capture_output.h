// The portable half of the output capture: what a child program writes to standard output
// becomes progress dots behind "Decompressing files", one for each carriage return. On Linux
// the bytes arrive through the ConsoleSink (platform.h); on DOS the interrupt 21h handler
// (platform/dos/capture_hooks.S) hands them over, a chunk at a time, through the same sink.
#pragma once

#include <cstdint>

// One dot per carriage return in the bytes; everything else, line feeds included, is passed
// over. The lines are looked at too (see captured_error_line). A platform::ConsoleSink.
void capture_console_output(const uint8_t* bytes, uint16_t count);

// What the capture has seen of the lines since forget_captured_lines: true when one of them
// was an error line, or the last one was left unfinished. Every line of a member that came
// out whole ends in "  done."; any other line but an empty one reports a failure (a DOS error, damaged data,
// an archive the extractor cannot read, an output it cannot create), and so does a member
// of a method it does not know, whose file stays empty.
void forget_captured_lines();
bool captured_error_line();
