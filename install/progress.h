// The progress area of page 2: one line per copied volume, then "Decompressing files"
// with a dot behind it for every line the extractor writes, and the reason in red when
// the installation stops.
#pragma once

#include <cstdint>

// The current copy progress line stands in row progress_row + 4 of the main window
// (screen row progress_row + 9). 3 at start, one more per copied volume.
extern uint16_t progress_row;

// Screen column of the next dot: just behind the 19-character label that starts in column
// 10. It only grows: the extractor runs once a program run.
extern uint16_t dot_column;
constexpr uint16_t FIRST_DOT_COLUMN = 29;
// The main window's last interior column: 46 dots fill the row to it, and the dots of
// further lines (a full destination gives hundreds of error lines) are not drawn, so that
// nothing runs on over the frame, the shadow and the rows below.
constexpr uint16_t LAST_DOT_COLUMN = 74;

// Screen row of the dots: the progress line's row progress_row + 4 of the main window,
// whose interior starts in screen row 5.
constexpr uint16_t DOT_ROW_OFFSET = 9;

// Texts on the progress page stand in row progress_row + 4 of the main window. With many
// volumes that row runs on past the page; these keep every such text on the page.
//   put_progress_text draws nothing when the row is off the page;
//   put_progress_error draws on the page's last row instead, so that the reason is seen.
void put_progress_text(const char* text, int16_t x, int16_t foreground, int16_t background,
                       int16_t field_width);
void put_progress_error(const char* text);

// Draws `count` dots side by side on current_page from dot_column on, in the row of the
// current progress line, and advances dot_column. Dots past LAST_DOT_COLUMN, or on a row
// past the page, are not drawn.
void draw_progress_dots(uint16_t count);
