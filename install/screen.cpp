#include "install/screen.h"

#include "platform/platform.h"
#include "platform/runtime.h"

uint8_t current_page = 0;
WindowSlot window_slots[16];
ActiveWindow active_window;

namespace {

constexpr uint8_t BELL = 0x07;
constexpr uint8_t BACKGROUND_CHARACTER = 0xB0;  // light shade
constexpr uint8_t BACKGROUND_ATTRIBUTE = 0x79;  // light blue on light grey
constexpr uint8_t SHADOW_ATTRIBUTE = 0x08;      // dark grey on black

constexpr uint8_t FRAME_TOP_LEFT = 0xC9;
constexpr uint8_t FRAME_TOP_RIGHT = 0xBB;
constexpr uint8_t FRAME_BOTTOM_LEFT = 0xC8;
constexpr uint8_t FRAME_BOTTOM_RIGHT = 0xBC;
constexpr uint8_t FRAME_HORIZONTAL = 0xCD;
constexpr uint8_t FRAME_VERTICAL = 0xBA;

// The columns a message box and its shadow may take: the main window's interior.
constexpr int16_t MESSAGE_BOX_INNER_LEFT = 5;
constexpr int16_t MESSAGE_BOX_INNER_RIGHT = 74;

// Offsets are 16-bit, as they are in the B800h segment: nothing is clipped, and a cell
// outside the four pages is dropped by the platform.
uint16_t page_start(int16_t page) {
    return static_cast<uint16_t>(static_cast<uint16_t>(page) * platform::TEXT_PAGE_BYTES);
}

uint16_t cell_offset(int16_t column, int16_t row) {
    return static_cast<uint16_t>(page_start(current_page) +
                                 static_cast<uint16_t>(row * platform::TEXT_COLUMNS + column) * 2);
}

uint8_t attribute_of(int16_t foreground, int16_t background) {
    return static_cast<uint8_t>(background * 16 + foreground);
}

// One row of a frame: the left character, `width` copies of the middle one, the right one.
void put_frame_row(int16_t left, int16_t row, int16_t width, uint8_t first, uint8_t middle,
                   uint8_t last, uint8_t attribute) {
    uint16_t at = cell_offset(left, row);
    platform::text_fill(at, first, attribute, 1);
    platform::text_fill(static_cast<uint16_t>(at + 2), middle, attribute, static_cast<uint16_t>(width));
    platform::text_fill(static_cast<uint16_t>(at + 2 + width * 2), last, attribute, 1);
}

}  // namespace

void copy_page(int16_t source_page, int16_t target_page) {
    platform::text_copy(page_start(target_page), page_start(source_page), platform::TEXT_CELLS);
}

void show_page(int16_t page) {
    current_page = static_cast<uint8_t>(page);
    platform::bios_select_page(static_cast<uint8_t>(page));
}

void set_cursor(int16_t start_line, int16_t end_line, int16_t column, int16_t row) {
    platform::bios_set_cursor_shape(static_cast<uint8_t>(start_line), static_cast<uint8_t>(end_line));
    platform::bios_set_cursor_position(current_page, static_cast<uint8_t>(row),
                                       static_cast<uint8_t>(column));
}

void clear_page(int16_t page) {
    platform::bios_set_video_mode(TEXT_MODE_80X25_COLOUR);
    // The page is shown but not recorded: current_page changes only through show_page.
    platform::bios_select_page(static_cast<uint8_t>(page));
    platform::text_fill(page_start(page), BACKGROUND_CHARACTER, BACKGROUND_ATTRIBUTE,
                        platform::TEXT_CELLS);
    set_cursor(0, 0, 0, 0);
}

void select_window(int16_t slot) {
    active_window.window = window_slots[slot];
    active_window.slot = slot;
}

void draw_window(int16_t slot, int16_t left, int16_t top, int16_t width, int16_t height,
                 int16_t foreground, int16_t background) {
    window_slots[slot] = WindowSlot{left, top, width, height, foreground, background};

    // The shadow darkens a frame-sized block one cell down and right; the frame then
    // covers all of it but the right column and the bottom row.
    for (int16_t row = static_cast<int16_t>(top + 1); row <= top + height + 2; ++row)
        for (int16_t column = static_cast<int16_t>(left + 1); column <= left + width + 2; ++column)
            platform::text_poke(static_cast<uint16_t>(cell_offset(column, row) + 1), SHADOW_ATTRIBUTE);

    const uint8_t attribute = attribute_of(foreground, background);
    put_frame_row(left, top, width, FRAME_TOP_LEFT, FRAME_HORIZONTAL, FRAME_TOP_RIGHT, attribute);
    for (int16_t row = static_cast<int16_t>(top + 1); row <= top + height; ++row)
        put_frame_row(left, row, width, FRAME_VERTICAL, ' ', FRAME_VERTICAL, attribute);
    put_frame_row(left, static_cast<int16_t>(top + height + 1), width, FRAME_BOTTOM_LEFT,
                  FRAME_HORIZONTAL, FRAME_BOTTOM_RIGHT, attribute);

    select_window(slot);
}

void put_text(const char* text, int16_t x, int16_t y, int16_t alignment, int16_t foreground,
              int16_t background, int16_t field_width) {
    const WindowSlot& window = active_window.window;
    const int16_t length = static_cast<int16_t>(strlen(text));
    const int16_t row = static_cast<int16_t>(window.top + 1 + y);

    // Centring and right alignment use the whole text, even when a field cuts it short.
    int16_t column;
    if (alignment == ALIGN_CENTRE)
        column = static_cast<int16_t>(window.left + 1 + window.width / 2 - (length + 1) / 2);
    else if (alignment == ALIGN_RIGHT)
        column = static_cast<int16_t>(window.left + 1 + x - length);
    else
        column = static_cast<int16_t>(window.left + 1 + x);

    if (field_width == 0) return;
    const int16_t written = field_width < 0 || length < field_width ? length : field_width;
    const int16_t cells = field_width < 0 ? length : field_width;
    const uint8_t attribute = attribute_of(foreground, background);

    // Cell after cell from the first: a text that passes column 79 goes on in the next row.
    uint16_t at = cell_offset(column, row);
    for (int16_t i = 0; i < cells; ++i, at = static_cast<uint16_t>(at + 2)) {
        platform::text_poke(at, i < written ? static_cast<uint8_t>(text[i]) : ' ');
        platform::text_poke(static_cast<uint16_t>(at + 1), attribute);
    }
}

uint16_t read_key() { return platform::bios_read_key(); }

void message_box(const char* text) {
    const uint8_t previous_page = current_page;
    // The box goes over a copy of the screen, so the page it covers needs no repair.
    copy_page(previous_page, MESSAGE_PAGE);
    show_page(MESSAGE_PAGE);
    // Two blanks each side of the text, the box's left edge at 38 - length / 2. A long
    // text gets fewer blanks, and the box moves left, so that the box and its shadow stay
    // inside the main window's interior; a text longer than that holds is cut.
    const int16_t length = static_cast<int16_t>(strlen(text));
    const int16_t room = static_cast<int16_t>(MESSAGE_BOX_INNER_RIGHT - MESSAGE_BOX_INNER_LEFT + 1 - 3);
    const int16_t shown = length < room ? length : room;
    int16_t padding = 2;
    while (padding > 0 && shown + 2 * padding > room) --padding;
    const int16_t width = static_cast<int16_t>(shown + 2 * padding);
    int16_t left = static_cast<int16_t>(38 - length / 2);
    if (left + width + 2 > MESSAGE_BOX_INNER_RIGHT) left = static_cast<int16_t>(MESSAGE_BOX_INNER_RIGHT - width - 2);
    if (left < MESSAGE_BOX_INNER_LEFT) left = MESSAGE_BOX_INNER_LEFT;
    draw_window(TRANSIENT_WINDOW, left, 11, width, 1, colour::WHITE, colour::RED);
    put_text(text, padding, 0, ALIGN_LEFT, colour::WHITE, colour::RED, shown);
    read_key();
    show_page(previous_page);
}

void beep() { platform::char_out(BELL); }

FocusKey step_focus(uint16_t key, int16_t* focus, int16_t last) {
    const uint8_t character = static_cast<uint8_t>(key & 0xFF);
    if (key == KEY_UP) {
        *focus = *focus == 0 ? last : static_cast<int16_t>(*focus - 1);
    } else if (key == KEY_DOWN) {
        *focus = *focus == last ? 0 : static_cast<int16_t>(*focus + 1);
    } else if (character == KEY_ENTER) {
        return FocusKey::enter;
    } else if (character == KEY_ESC) {
        return FocusKey::escape;
    } else {
        return FocusKey::other;
    }
    return FocusKey::moved;
}
