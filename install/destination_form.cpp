#include "install/destination_form.h"

#include "install/messages.h"
#include "install/screen.h"
#include "install/text.h"
#include "platform/runtime.h"

char dest_drive[DEST_DRIVE_CAPACITY];
char dest_dir[DIRECTORY_CAPACITY];
static_assert(sizeof DEFAULT_DEST_DRIVE <= DEST_DRIVE_CAPACITY && sizeof DEFAULT_DEST_DIR <= DIRECTORY_CAPACITY);

void reset_destination() {
    memcpy(dest_drive, DEFAULT_DEST_DRIVE, sizeof DEFAULT_DEST_DRIVE);
    memcpy(dest_dir, DEFAULT_DEST_DIR, sizeof DEFAULT_DEST_DIR);
}

namespace {

using colour::BLUE;
using colour::LIGHT_GREY;
using colour::WHITE;
using colour::YELLOW;

// Where the fields stand in the main window (put_text coordinates) and how wide they are.
constexpr int16_t FIELD_X = 29;
constexpr int16_t DRIVE_FIELD_Y = 8;
constexpr int16_t DIRECTORY_FIELD_Y = 10;
constexpr int16_t DRIVE_FIELD_WIDTH = 2;
constexpr int16_t DIRECTORY_FIELD_WIDTH = 31;
// While the directory is edited the field shows at most its last 30 characters, so that
// the cursor behind them stays inside the field.
constexpr int16_t DIRECTORY_VIEW_LENGTH = DIRECTORY_FIELD_WIDTH - 1;

constexpr int16_t CURSOR_START_LINE = 10;
constexpr int16_t CURSOR_END_LINE = 12;

// The edit cursor stands right after `shown_length` characters of a field; the fields'
// first cells are interior column FIELD_X, that is column left + 1 + FIELD_X on screen.
void place_field_cursor(int16_t field_y, int16_t shown_length) {
    const WindowSlot& window = active_window.window;
    set_cursor(CURSOR_START_LINE, CURSOR_END_LINE, static_cast<int16_t>(window.left + 1 + FIELD_X + shown_length),
               static_cast<int16_t>(window.top + 1 + field_y));
}

void park_cursor() { set_cursor(0, 0, 0, 0); }

bool is_letter(uint8_t c) { return c >= 'A' && c <= 'Z'; }

bool is_directory_character(uint8_t c) {
    return is_letter(c) || (c >= '0' && c <= '9') || c == '\\' || c == '_';
}

}  // namespace

void draw_destination_form(int16_t focus) {
    put_text(OK_BUTTON_TEXT, 35, 13, ALIGN_CENTRE, focus == FORM_OK_BUTTON ? YELLOW : WHITE,
             focus == FORM_OK_BUTTON ? LIGHT_GREY : BLUE, -1);
    put_text(dest_drive, FIELD_X, DRIVE_FIELD_Y, ALIGN_LEFT, focus == FORM_DRIVE_FIELD ? YELLOW : WHITE,
             focus == FORM_DRIVE_FIELD ? LIGHT_GREY : BLUE, DRIVE_FIELD_WIDTH);
    put_text(dest_dir, FIELD_X, DIRECTORY_FIELD_Y, ALIGN_LEFT, focus == FORM_DIRECTORY_FIELD ? YELLOW : WHITE,
             focus == FORM_DIRECTORY_FIELD ? LIGHT_GREY : BLUE, DIRECTORY_FIELD_WIDTH);
}

int16_t destination_form() {
    int16_t focus = FORM_OK_BUTTON;
    for (;;) {
        draw_destination_form(focus);
        FocusKey key;
        // Any other key changes nothing and draws nothing.
        while ((key = step_focus(read_key(), &focus, FORM_DIRECTORY_FIELD)) == FocusKey::other) {}
        if (key == FocusKey::enter) {
            if (focus == FORM_OK_BUTTON) return 1;
            if (focus == FORM_DRIVE_FIELD)
                edit_drive_field();
            else
                edit_directory_field();
            focus = FORM_OK_BUTTON;
        } else if (key == FocusKey::escape) {
            return 0;
        }
    }
}

// One letter, changed by Backspace and then the new letter. Enter on the empty field and
// Esc give back the letter the edit started with.
void edit_drive_field() {
    char on_entry[DEST_DRIVE_CAPACITY];
    memcpy(on_entry, dest_drive, sizeof on_entry);
    for (;;) {
        // The form has just drawn the field in these colours; drawing it again before the
        // first key changes no cell.
        put_text(dest_drive, FIELD_X, DRIVE_FIELD_Y, ALIGN_LEFT, YELLOW, LIGHT_GREY, DRIVE_FIELD_WIDTH);
        place_field_cursor(DRIVE_FIELD_Y, static_cast<int16_t>(strlen(dest_drive)));

        const uint8_t character = static_cast<uint8_t>(read_key() & 0xFF);
        const bool empty = dest_drive[0] == '\0';
        if (character == KEY_BACKSPACE) {
            dest_drive[0] = '\0';
        } else if (character == KEY_ENTER) {
            if (empty) memcpy(dest_drive, on_entry, sizeof on_entry);
            break;
        } else if (character == KEY_ESC) {
            memcpy(dest_drive, on_entry, sizeof on_entry);
            break;
        } else if (empty && is_letter(static_cast<uint8_t>(upper_case(static_cast<char>(character))))) {
            dest_drive[0] = upper_case(static_cast<char>(character));
            dest_drive[1] = '\0';
        }
    }
    park_cursor();
}

// The path grows at its end and shrinks from its end, never below its leading backslash
// and never past 65 characters. Esc gives back the path the edit started with.
void edit_directory_field() {
    char on_entry[DIRECTORY_CAPACITY];
    memcpy(on_entry, dest_dir, sizeof on_entry);
    int16_t length = static_cast<int16_t>(strlen(dest_dir));
    for (;;) {
        // The edit shows the end of the path. A path longer than the view switches to it
        // at once, so the cursor stands behind the last character from the first moment.
        const int16_t offset = length > DIRECTORY_VIEW_LENGTH ? static_cast<int16_t>(length - DIRECTORY_VIEW_LENGTH) : 0;
        put_text(dest_dir + offset, FIELD_X, DIRECTORY_FIELD_Y, ALIGN_LEFT, YELLOW, LIGHT_GREY,
                 DIRECTORY_FIELD_WIDTH);
        place_field_cursor(DIRECTORY_FIELD_Y, static_cast<int16_t>(length - offset));

        const uint8_t character = static_cast<uint8_t>(upper_case(static_cast<char>(read_key() & 0xFF)));
        if (character == KEY_BACKSPACE) {
            if (length > 1) dest_dir[--length] = '\0';
        } else if (character == KEY_ENTER) {
            break;
        } else if (character == KEY_ESC) {
            memcpy(dest_dir, on_entry, sizeof on_entry);
            break;
        } else if (length < DIRECTORY_MAX_LENGTH && is_directory_character(character)) {
            dest_dir[length++] = static_cast<char>(character);
            dest_dir[length] = '\0';
        }
    }
    park_cursor();
}
