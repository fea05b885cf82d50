#include "install/capture.h"

#include "install/capture_output.h"
#include "install/install_state.h"
#include "install/screen.h"
#include "platform/platform.h"

uint16_t dot_column = FIRST_DOT_COLUMN;

namespace {

constexpr uint8_t CARRIAGE_RETURN = 0x0D;
constexpr uint8_t DOT = '.';
constexpr uint8_t DOT_ATTRIBUTE = 0x1E;  // yellow on blue

}  // namespace

#if defined(MORVA_DOS)
// platform/dos/capture_hooks.cpp and .S: the handlers on interrupts 21h, 23h and 24h, and
// the vectors they replaced, kept beside their code. Both calls are idempotent.
extern "C" void capture_vectors_take();
extern "C" void capture_vectors_give_back();
#else
// Linux has no interrupt table to take: the child's output reaches the sink through a pipe,
// and an empty floppy drive is a missing folder, which needs no answer.
static void capture_vectors_take() {}
static void capture_vectors_give_back() {}
#endif

void install_hooks() {
    platform::set_child_console_sink(capture_console_output);
    capture_vectors_take();
}

void remove_hooks() {
    capture_vectors_give_back();
    platform::set_child_console_sink(nullptr);
}

void capture_console_output(const uint8_t* bytes, uint16_t count) {
    uint16_t returns = 0;
    for (uint16_t i = 0; i < count; ++i)
        if (bytes[i] == CARRIAGE_RETURN) ++returns;
    draw_progress_dots(returns);
}

extern "C" void draw_progress_dots(uint16_t count) {
    // The row's full value, not its low byte: a row past the page draws nothing rather than
    // wrapping round to the top of the screen.
    uint32_t row = static_cast<uint32_t>(progress_row) + DOT_ROW_OFFSET;
    for (; count > 0; --count) {
        uint32_t cell = row * platform::TEXT_COLUMNS + dot_column;
        // Thousands of members would run on into the next page and, on DOS, past the text
        // memory into the video BIOS; the dots stop at the page's last cell.
        if (cell < platform::TEXT_CELLS) {
            uint32_t offset = static_cast<uint32_t>(current_page) * platform::TEXT_PAGE_BYTES + cell * 2;
            platform::text_fill(static_cast<uint16_t>(offset), DOT, DOT_ATTRIBUTE, 1);
        }
        if (dot_column != UINT16_MAX) ++dot_column;
    }
}
