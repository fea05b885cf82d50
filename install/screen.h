// The installer's text-mode screen kit: framed windows with a drop shadow, text placed in
// the selected window, whole-page copies between the four display pages, the cursor, the
// keyboard and a one-line message box. Cells go straight into the text pages; the BIOS
// is used only for the mode, the visible page, the cursor and the keyboard.
#pragma once

#include <cstdint>

// The BIOS video mode of every page: 80x25 colour text.
constexpr uint8_t TEXT_MODE_80X25_COLOUR = 3;

// Display pages as the installer uses them.
constexpr uint8_t TITLE_PAGE = 0;     // title screen, the base every other page is copied from
constexpr uint8_t WORK_PAGE = 1;      // menus, destination form, disk prompt
constexpr uint8_t PROGRESS_PAGE = 2;  // copying progress and the extractor's dots
constexpr uint8_t MESSAGE_PAGE = 3;   // message box

// Text-mode colour numbers; an attribute byte is background * 16 + foreground.
namespace colour {
constexpr int16_t BLACK = 0;
constexpr int16_t BLUE = 1;
constexpr int16_t RED = 4;
constexpr int16_t LIGHT_GREY = 7;
constexpr int16_t DARK_GREY = 8;
constexpr int16_t LIGHT_BLUE = 9;
constexpr int16_t YELLOW = 14;
constexpr int16_t WHITE = 15;
}  // namespace colour

// Window slots in use.
constexpr int16_t MAIN_WINDOW = 0;       // interior columns 5 to 74, rows 5 to 19
constexpr int16_t TRANSIENT_WINDOW = 1;  // help window, message box, disk prompt

// put_text alignments.
constexpr int16_t ALIGN_LEFT = 1;
constexpr int16_t ALIGN_CENTRE = 2;
constexpr int16_t ALIGN_RIGHT = 4;

// Key words the installer tests.
constexpr uint16_t KEY_UP = 0x4800;    // compared whole
constexpr uint16_t KEY_DOWN = 0x5000;  // compared whole
constexpr uint8_t KEY_ENTER = 0x0D;    // compared by the character byte
constexpr uint8_t KEY_ESC = 0x1B;
constexpr uint8_t KEY_BACKSPACE = 0x08;

struct WindowSlot {
    int16_t left;        // column of the frame's top-left corner
    int16_t top;         // row of the frame's top-left corner
    int16_t width;       // interior columns (the frame is width + 2 wide)
    int16_t height;      // interior rows (the frame is height + 2 tall)
    int16_t foreground;  // colour of frame and interior
    int16_t background;
};

struct ActiveWindow {
    WindowSlot window;  // copy of the selected slot
    int16_t slot;       // the slot it was taken from
};

extern uint8_t current_page;  // visible page and the one drawn on; set only by show_page
extern WindowSlot window_slots[16];
extern ActiveWindow active_window;

void copy_page(int16_t source_page, int16_t target_page);
void show_page(int16_t page);
void set_cursor(int16_t start_line, int16_t end_line, int16_t column, int16_t row);
void clear_page(int16_t page);
void select_window(int16_t slot);
void draw_window(int16_t slot, int16_t left, int16_t top, int16_t width, int16_t height,
                 int16_t foreground, int16_t background);
void put_text(const char* text, int16_t x, int16_t y, int16_t alignment, int16_t foreground,
              int16_t background, int16_t field_width);
uint16_t read_key();
// The bell, through the DOS character output that the output capture lets pass.
void beep();

// The key loop of a menu or form whose items are numbered 0 to last: Up and Down move the
// focus, wrapping round at both ends, and are answered `moved`; Enter and Esc are left to
// the caller; any other key is `other` and changes nothing.
enum class FocusKey { moved, enter, escape, other };
FocusKey step_focus(uint16_t key, int16_t* focus, int16_t last);
void message_box(const char* text);
