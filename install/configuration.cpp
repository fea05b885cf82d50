#include "install/configuration.h"

#include "install/messages.h"
#include "install/screen.h"
#include "platform/platform.h"
#include "platform/runtime.h"

int16_t sound_device = DEFAULT_SOUND_DEVICE;
int16_t input_device = DEFAULT_INPUT_DEVICE;

namespace {

// Where a menu stands in the main window and which choice it changes.
struct MenuLayout {
    const char* title;
    const char* const* lines;
    int16_t line_count;  // the OK button is focus number line_count
    int16_t* value;
    int16_t x;          // column of the lines, in put_text coordinates
    int16_t first_row;  // row of line 0
};

constexpr const char* SOUND_LINES[SOUND_DEVICE_COUNT] = {SOUND_NONE_TEXT, SOUND_SPEAKER_TEXT,
                                                         SOUND_ADLIB_TEXT, SOUND_ROLAND_TEXT};
constexpr const char* INPUT_LINES[INPUT_DEVICE_COUNT] = {INPUT_KEYBOARD_TEXT, INPUT_MOUSE_TEXT};

const MenuLayout SOUND_MENU = {SOUND_MENU_TITLE, SOUND_LINES, SOUND_DEVICE_COUNT, &sound_device, 23, 8};
const MenuLayout INPUT_MENU = {INPUT_MENU_TITLE, INPUT_LINES, INPUT_DEVICE_COUNT, &input_device, 26, 9};

using colour::BLUE;
using colour::LIGHT_GREY;
using colour::WHITE;
using colour::YELLOW;

void draw_menu(const MenuLayout& menu, int16_t focus) {
    for (int16_t line = 0; line < menu.line_count; ++line)
        put_text(menu.lines[line], menu.x, static_cast<int16_t>(menu.first_row + line), ALIGN_LEFT,
                 focus == line ? WHITE : LIGHT_GREY, BLUE, -1);
    // A value that names no line (it can only come from a foreign file, and is replaced
    // when read) gets no check mark rather than one outside the menu.
    const int16_t chosen = *menu.value;
    if (chosen >= 0 && chosen < menu.line_count)
        put_text(CHECK_MARK_TEXT, menu.x, static_cast<int16_t>(menu.first_row + chosen), ALIGN_LEFT,
                 YELLOW, BLUE, 1);
    const bool on_ok = focus == menu.line_count;
    put_text(OK_BUTTON_TEXT, 35, 13, ALIGN_CENTRE, on_ok ? YELLOW : LIGHT_GREY, on_ok ? LIGHT_GREY : BLUE,
             -1);
}

int16_t run_menu(const MenuLayout& menu) {
    // Each menu starts from a fresh copy of the title screen, so nothing of the one before
    // shows through.
    copy_page(TITLE_PAGE, WORK_PAGE);
    show_page(WORK_PAGE);
    put_text(menu.title, 0, 3, ALIGN_CENTRE, WHITE, BLUE, -1);

    const int16_t value_on_entry = *menu.value;  // what Esc goes back to
    const int16_t ok_button = menu.line_count;
    int16_t focus = ok_button;
    for (;;) {
        draw_menu(menu, focus);
        FocusKey key;
        // Any other key changes nothing and draws nothing.
        while ((key = step_focus(read_key(), &focus, ok_button)) == FocusKey::other) {}
        if (key == FocusKey::enter) {
            if (focus == ok_button) return 1;
            *menu.value = focus;
            focus = ok_button;
        } else if (key == FocusKey::escape) {
            *menu.value = value_on_entry;
            return 0;
        }
    }
}

// The help window at the top of the title page, above both menus.
void draw_help_window() {
    draw_window(TRANSIENT_WINDOW, 1, 0, 76, 1, WHITE, BLUE);
    select_window(TRANSIENT_WINDOW);
    put_text(HELP_TEXT, 0, 0, ALIGN_CENTRE, WHITE, BLUE, -1);
}

// Reads one stored choice into the low byte of `value`; a missing byte leaves it as it
// was. A number that names no line of its menu (a damaged or foreign file) is replaced by
// the menu's start value, so the menu shows a real choice and OK stores a valid one.
void load_choice(uint16_t handle, int16_t* value, int16_t line_count, int16_t start_value) {
    uint8_t byte = 0;
    const platform::Result read = platform::file_read(handle, &byte, 1);
    if (read.ok() && read.value == 1) *value = static_cast<int16_t>((*value & 0xFF00) | byte);
    if (*value < 0 || *value >= line_count) *value = start_value;
}

bool write_all(uint16_t handle, const void* bytes, uint16_t count) {
    const platform::Result written = platform::file_write(handle, bytes, count);
    return written.ok() && written.value == count;
}

// The existing file keeps everything behind its first two bytes: the saved games.
bool update_choices(uint16_t handle) {
    const uint8_t choices[2] = {static_cast<uint8_t>(sound_device), static_cast<uint8_t>(input_device)};
    if (!platform::file_seek(handle, 0, platform::SEEK_FROM_START, nullptr).ok()) return false;
    return write_all(handle, choices, sizeof choices);
}

// A new file: the two choices, the game's value 256, and eight empty saved-game slots.
bool create_configuration_file() {
    uint8_t contents[CONFIGURATION_FILE_BYTES];
    memset(contents, 0, sizeof contents);
    contents[0] = static_cast<uint8_t>(sound_device);
    contents[1] = static_cast<uint8_t>(input_device);
    contents[3] = 0x01;  // 256, little-endian
    for (uint16_t slot = 0; slot < SAVE_SLOT_COUNT; ++slot)
        memcpy(contents + 6 + slot * SAVE_SLOT_BYTES + 4, EMPTY_SAVE_SLOT_NAME, strlen(EMPTY_SAVE_SLOT_NAME));

    const platform::Result created = platform::file_create(CONFIGURATION_FILE_NAME);
    if (!created.ok()) return false;
    const bool written = write_all(created.value, contents, sizeof contents);
    platform::file_close(created.value);
    return written;
}

}  // namespace

int16_t sound_menu() { return run_menu(SOUND_MENU); }

int16_t input_menu() { return run_menu(INPUT_MENU); }

void run_configuration() {
    show_page(TITLE_PAGE);
    draw_help_window();
    select_window(MAIN_WINDOW);

    const platform::Result opened = platform::file_open(CONFIGURATION_FILE_NAME, platform::OPEN_READ_WRITE);
    if (opened.ok()) {
        load_choice(opened.value, &sound_device, SOUND_DEVICE_COUNT, DEFAULT_SOUND_DEVICE);
        load_choice(opened.value, &input_device, INPUT_DEVICE_COUNT, DEFAULT_INPUT_DEVICE);
    }

    bool saved = true;
    if (sound_menu() && input_menu()) {
        if (opened.ok())
            saved = update_choices(opened.value);
        else if (opened.error == platform::ERROR_FILE_NOT_FOUND)
            saved = create_configuration_file();
        else
            saved = false;  // it is there but cannot be updated: creating it would lose the saved games
    }
    if (opened.ok()) platform::file_close(opened.value);

    if (!saved) {
        beep();
        message_box(CONFIGURATION_WRITE_ERROR_TEXT);
    }
    message_box(CONFIGURATION_DONE_TEXT);
}
