// What the screen probe writes in its console mode, shared with the test that reads it.
#pragma once

// A member name as an archive may carry it: a clear-screen sequence, a colour change, the
// five bytes that act on a terminal, a control glyph and two code-page letters.
inline constexpr char CONSOLE_BYTES[] = "name\x1b[2J\x1b[31mred\r\n\a\b\tX\x01\x7f\x84\xC9\xCD\n";
