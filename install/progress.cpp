#include "install/progress.h"

#include "install/screen.h"
#include "platform/platform.h"

uint16_t progress_row = 3;
uint16_t dot_column = FIRST_DOT_COLUMN;

namespace {

constexpr int16_t ERROR_X = 5;
constexpr uint8_t DOT = '.';
constexpr uint8_t DOT_ATTRIBUTE = colour::BLUE * 16 + colour::YELLOW;

// The row of the current progress line in the main window, and the last row of the page
// in the same coordinates.
int32_t progress_y() { return static_cast<int32_t>(progress_row) + 4; }

int32_t last_page_y() { return platform::TEXT_ROWS - 1 - (active_window.window.top + 1); }

}  // namespace

void put_progress_text(const char* text, int16_t x, int16_t foreground, int16_t background,
                       int16_t field_width) {
    if (progress_y() > last_page_y()) return;
    put_text(text, x, static_cast<int16_t>(progress_y()), ALIGN_LEFT, foreground, background, field_width);
}

void put_progress_error(const char* text) {
    int32_t y = progress_y() > last_page_y() ? last_page_y() : progress_y();
    put_text(text, ERROR_X, static_cast<int16_t>(y), ALIGN_LEFT, colour::RED, colour::BLUE, -1);
}

void draw_progress_dots(uint16_t count) {
    // The row's full value, not its low byte: a row past the page draws nothing rather than
    // wrapping round to the top of the screen.
    uint32_t row = static_cast<uint32_t>(progress_row) + DOT_ROW_OFFSET;
    for (; count > 0; --count) {
        uint32_t cell = row * platform::TEXT_COLUMNS + dot_column;
        if (dot_column <= LAST_DOT_COLUMN && cell < platform::TEXT_CELLS) {
            uint32_t offset = static_cast<uint32_t>(current_page) * platform::TEXT_PAGE_BYTES + cell * 2;
            platform::text_fill(static_cast<uint16_t>(offset), DOT, DOT_ATTRIBUTE, 1);
        }
        if (dot_column != UINT16_MAX) ++dot_column;
    }
}
