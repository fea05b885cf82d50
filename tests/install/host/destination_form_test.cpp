// The destination form: key scripts against the drive and directory it leaves, the cells
// of its fields and where the cursor stands.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/install/host/installer_test_support.h"

using namespace installer_test;
using Picture = std::vector<std::string>;

namespace {

// The form's page as the installation leaves it before calling the form: a copy of the
// title screen, shown, with the main window selected.
class DestinationForm : public ::testing::Test {
protected:
    void SetUp() override {
        reset_installer();
        show_title_screen();
        // The title screen must be complete before it is copied, because the form draws its items
        // over this copy and does not clear the page.
        copy_page(TITLE_PAGE, WORK_PAGE);
        show_page(WORK_PAGE);
        select_window(MAIN_WINDOW);
        // Leaves just the form's own calls for cursor_calls() to find.
        fake::clear_bios_calls();
    }
    // Runs after each test of this fixture, including the parameterized ones, so the tests do not
    // check the queue themselves.
    void TearDown() override { EXPECT_EQ(fake::keys_left(), 0u) << "the script was not used up"; }

    std::vector<std::string> cursor_calls() {
        std::vector<std::string> calls;
        // rfind() with position 0 can match at the start alone, so this picks the calls that begin
        // with "set_cursor", shape and position alike, in the order they were made.
        for (const std::string& call : fake::bios_calls())
            if (call.rfind("set_cursor", 0) == 0) calls.push_back(call);
        return calls;
    }
};

std::vector<uint16_t> typed(const std::string& text) {
    std::vector<uint16_t> keys;
    for (char c : text) keys.push_back(key(c));
    return keys;
}

// Takes the left operand by value and extends that copy, so shared pieces such as EDIT_DRIVE stay
// unchanged when scripts are put together.
std::vector<uint16_t> operator+(std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct FormCase {
    const char* name;
    std::vector<uint16_t> keys;
    // 1 when OK was confirmed, 0 when the form was left with Esc. The drive and directory are
    // compared in both cases, since a finished edit outlives Esc.
    int16_t result;
    const char* drive;
    std::string directory;
};
void PrintTo(const FormCase& c, std::ostream* out) { *out << c.name; }

// The focus starts on OK and goes round the ring OK, drive, directory, so one DOWN reaches the
// drive and one UP the directory. Both pieces rely on the focus being on OK, where it also returns
// after an edit. They must stay above FORM_CASES, which copies them: objects at this level are
// initialized from top to bottom.
const std::vector<uint16_t> EDIT_DRIVE = {DOWN, ENTER};
const std::vector<uint16_t> EDIT_DIRECTORY = {UP, ENTER};

// A finished edit needs ENTER twice, once to close the field and once to confirm OK. The directory
// starts with the six characters "\MORVA", so 59 more reach the limit of 65: of 61 typed letters
// two are dropped. In the last case 60 letters fill the field, BACKSPACE leaves 64 characters, "1"
// takes the free place and "2" is refused.
const FormCase FORM_CASES[] = {
    {"enter_at_once_confirms_the_defaults", {ENTER}, 1, "C", "\\MORVA"},
    {"esc_at_once_cancels", {ESC}, 0, "C", "\\MORVA"},
    {"esc_after_an_edit_keeps_the_edit", EDIT_DRIVE + std::vector<uint16_t>{BACKSPACE, key('e'), ENTER, ESC}, 0, "E",
     "\\MORVA"},
    {"up_from_ok_reaches_the_directory_and_down_wraps_back", {UP, DOWN, ENTER}, 1, "C", "\\MORVA"},
    {"down_three_times_comes_back_to_ok", {DOWN, DOWN, DOWN, ENTER}, 1, "C", "\\MORVA"},
    {"other_keys_are_ignored_by_the_form", {key('x'), LEFT, BACKSPACE, SPACE, ENTER}, 1, "C", "\\MORVA"},
    // Drive field.
    {"drive_backspace_then_a_letter", EDIT_DRIVE + std::vector<uint16_t>{BACKSPACE, key('d'), ENTER, ENTER}, 1, "D",
     "\\MORVA"},
    {"drive_digit_ignored_and_enter_on_empty_restores", EDIT_DRIVE + std::vector<uint16_t>{BACKSPACE, key('5'), ENTER, ENTER},
     1, "C", "\\MORVA"},
    {"drive_letter_over_a_letter_ignored", EDIT_DRIVE + std::vector<uint16_t>{key('E'), ENTER, ENTER}, 1, "C", "\\MORVA"},
    {"drive_backspace_then_esc_restores", EDIT_DRIVE + std::vector<uint16_t>{BACKSPACE, ESC, ENTER}, 1, "C", "\\MORVA"},
    {"drive_second_letter_after_one_ignored", EDIT_DRIVE + std::vector<uint16_t>{BACKSPACE, key('f'), key('g'), ENTER, ENTER},
     1, "F", "\\MORVA"},
    {"drive_esc_in_the_field_does_not_leave_the_form", EDIT_DRIVE + std::vector<uint16_t>{ESC, ESC}, 0, "C", "\\MORVA"},
    // Directory field.
    {"directory_letters_appended_in_upper_case", EDIT_DIRECTORY + typed("games") + std::vector<uint16_t>{ENTER, ENTER}, 1,
     "C", "\\MORVAGAMES"},
    {"directory_esc_restores_and_a_later_edit_appends_to_it",
     EDIT_DIRECTORY + typed("xy") + std::vector<uint16_t>{ESC} + EDIT_DIRECTORY + typed("z") + std::vector<uint16_t>{ENTER, ENTER},
     1, "C", "\\MORVAZ"},
    {"directory_keeps_digits_backslash_underscore_only",
     EDIT_DIRECTORY + typed(".-: 1_\\*?/") + std::vector<uint16_t>{ENTER, ENTER}, 1, "C", "\\MORVA1_\\"},
    {"directory_backspace_stops_at_the_leading_backslash",
     EDIT_DIRECTORY + std::vector<uint16_t>(8, BACKSPACE) + typed("x") + std::vector<uint16_t>{ENTER, ENTER}, 1, "C", "\\X"},
    {"directory_holds_at_most_65_characters", EDIT_DIRECTORY + typed(std::string(61, 'a')) + std::vector<uint16_t>{ENTER, ENTER},
     1, "C", "\\MORVA" + std::string(59, 'A')},
    {"directory_backspace_after_the_limit_makes_room_again",
     EDIT_DIRECTORY + typed(std::string(60, 'a')) + std::vector<uint16_t>{BACKSPACE} + typed("12") +
         std::vector<uint16_t>{ENTER, ENTER},
     1, "C", "\\MORVA" + std::string(58, 'A') + "1"},
};

class FormScript : public DestinationForm, public ::testing::WithParamInterface<FormCase> {};

// Runs the whole form, so the script covers both moving between the items and editing them.
TEST_P(FormScript, LeavesTheDriveAndDirectory) {
    const FormCase& c = GetParam();
    push_key_list(c.keys);
    EXPECT_EQ(destination_form(), c.result);
    EXPECT_STREQ(dest_drive, c.drive);
    EXPECT_EQ(std::string(dest_dir), c.directory);
}

INSTANTIATE_TEST_SUITE_P(Scripts, FormScript, ::testing::ValuesIn(FORM_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Row 13 holds the drive field (columns 34, 35), row 15 the directory field (34 to 64),
// row 18 the OK button (37 to 42).
std::string field_attributes(int length, const char* attribute) {
    // One attribute of two hexadecimal digits per cell, repeated: length 2 and "7E" give "7E7E".
    std::string row;
    for (int i = 0; i < length; ++i) row += attribute;
    return row;
}

TEST_F(DestinationForm, FocusedItemIsYellowOnGreyTheOthersWhiteOnBlue) {
    struct {
        std::vector<uint16_t> keys;
        const char *ok, *drive, *directory;
    } const cases[] = {
        {{ESC}, "7E", "1F", "1F"},
        {{DOWN, ESC}, "1F", "7E", "1F"},
        {{UP, ESC}, "1F", "1F", "7E"},
    };
    for (const auto& c : cases) {
        // Brings the focus back to OK and the page back to the title copy, as each script counts
        // its moves from there.
        SetUp();
        // The ESC that ends each script draws nothing, so the page keeps the focus the arrow key
        // gave it.
        push_key_list(c.keys);
        destination_form();
        EXPECT_EQ(fake::attribute_picture(WORK_PAGE, 37, 18, 6, 1)[0], field_attributes(6, c.ok));
        EXPECT_EQ(fake::attribute_picture(WORK_PAGE, 34, 13, 2, 1)[0], field_attributes(2, c.drive));
        EXPECT_EQ(fake::attribute_picture(WORK_PAGE, 34, 15, 31, 1)[0], field_attributes(31, c.directory));
        EXPECT_EQ(fake::attribute_picture(WORK_PAGE, 33, 13, 1, 1)[0], "1F") << "nothing left of the drive field";
        EXPECT_EQ(fake::attribute_picture(WORK_PAGE, 65, 15, 1, 1)[0], "1F") << "nothing right of the directory field";
    }
    // The text is the same whichever item has the focus, so it is checked once, on the page the
    // last case left.
    EXPECT_EQ(fake::text_picture(WORK_PAGE, 33, 13, 4, 1)[0], " C  ");
    EXPECT_EQ(fake::text_picture(WORK_PAGE, 33, 15, 33, 1)[0], " \\MORVA" + std::string(26, ' '));
    EXPECT_EQ(fake::text_picture(WORK_PAGE, 37, 18, 6, 1)[0], "  OK  ");
}

TEST_F(DestinationForm, DriveEditShowsTheCursorAfterTheLetterOrOnTheEmptyField) {
    push_key_list({DOWN, ENTER, BACKSPACE, key('d'), ENTER, ESC});
    destination_form();
    // Each wait for a key in the field sets the shape and then the position, given as page, row
    // and column. The column is 34 plus the number of letters: 35 behind "C", 34 on the empty
    // field. The last pair comes from ending the edit; the form itself, left with ESC, adds no
    // calls.
    EXPECT_EQ(cursor_calls(), (std::vector<std::string>{
                                  "set_cursor_shape 10 12", "set_cursor_position 1 13 35",  // "C"
                                  "set_cursor_shape 10 12", "set_cursor_position 1 13 34",  // empty
                                  "set_cursor_shape 10 12", "set_cursor_position 1 13 35",  // "D"
                                  "set_cursor_shape 0 0", "set_cursor_position 1 0 0",      // parked
                              }));
}

TEST_F(DestinationForm, DriveFieldIsDrawnWhileEdited) {
    push_key_list({BACKSPACE, key('d'), ENTER});
    edit_drive_field();  // the form is not there to draw it again afterwards
    EXPECT_EQ(fake::text_picture(WORK_PAGE, 34, 13, 2, 1)[0], "D ");
    EXPECT_EQ(fake::attribute_picture(WORK_PAGE, 34, 13, 2, 1)[0], "7E7E");

    // The first half has changed the drive to "D", so the second starts again from the default.
    SetUp();
    push_key_list({BACKSPACE, key('q'), BACKSPACE, ESC});
    edit_drive_field();
    EXPECT_EQ(fake::text_picture(WORK_PAGE, 34, 13, 2, 1)[0], "  ") << "the last drawing: the empty field";
    // Esc puts the letter back in memory while the page still shows the empty field: drawing the
    // restored value is the form's part.
    EXPECT_STREQ(dest_drive, "C");
}

struct DirectoryViewCase {
    const char* name;
    std::string path_before;
    std::vector<uint16_t> keys;  // the last one ends the edit
    std::string view;            // the 31 cells of the field at the last key wait
    // The field begins at column 34 and shows at most 30 characters with the cursor behind them,
    // so the column is 34 plus the length, up to 64. The six characters of "\MORVA" give 40.
    int cursor_column_at_start, cursor_column_at_end;
};
void PrintTo(const DirectoryViewCase& c, std::ostream* out) { *out << c.name; }

// Neighbouring letters differ, so a view scrolled one place too far or too little does not compare
// equal.
std::string letters(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += static_cast<char>('A' + i % 26);
    return s;
}

// The view is the last 30 characters and a blank for the cursor. In the growing case 30 characters
// become 32, so the backslash and the "A" go out on the left. In the last case the path is already
// at its 65 characters and the typed letter is refused.
const DirectoryViewCase DIRECTORY_VIEW_CASES[] = {
    {"short_path_shown_from_its_start", "\\MORVA", {key('x'), ENTER}, "\\MORVAX" + std::string(24, ' '), 40, 41},
    {"thirty_characters_fit_with_the_cursor_after_them", "\\" + letters(28), {key('x'), ENTER},
     "\\" + letters(28) + "X ", 63, 64},
    {"forty_characters_show_the_last_thirty_and_a_blank", "\\" + letters(39), {ENTER},
     letters(39).substr(9) + " ", 64, 64},
    {"growing_past_the_view_scrolls_it", "\\" + letters(29), {key('1'), key('2'), ENTER},
     letters(29).substr(1) + "12 ", 64, 64},
    {"backspace_scrolls_back", "\\" + letters(31), {BACKSPACE, BACKSPACE, ENTER}, "\\" + letters(29) + " ", 64, 64},
    {"sixty_five_characters", "\\" + letters(64), {key('x'), ENTER}, letters(64).substr(34) + " ", 64, 64},
};

class DirectoryView : public DestinationForm, public ::testing::WithParamInterface<DirectoryViewCase> {};

TEST_P(DirectoryView, ShowsTheEndOfThePathWithTheCursorBehindIt) {
    const DirectoryViewCase& c = GetParam();
    // Set directly, as typing a long path would make the number of cursor calls depend on its
    // length.
    std::strcpy(dest_dir, c.path_before.c_str());
    push_key_list(c.keys);

    edit_directory_field();

    EXPECT_EQ(fake::text_picture(WORK_PAGE, 34, 15, 31, 1)[0], c.view);
    EXPECT_EQ(fake::attribute_picture(WORK_PAGE, 34, 15, 31, 1)[0], field_attributes(31, "7E"));
    const std::vector<std::string> calls = cursor_calls();
    // One wait and the parking at the end make two calls each, so four is the least there can be.
    // The indexes below count from both ends and need that many, hence ASSERT.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[1], "set_cursor_position 1 15 " + std::to_string(c.cursor_column_at_start));
    // The last two calls park the cursor, so the third from the end is the position at the last
    // wait.
    EXPECT_EQ(calls[calls.size() - 3], "set_cursor_position 1 15 " + std::to_string(c.cursor_column_at_end));
    EXPECT_EQ(calls[calls.size() - 2], "set_cursor_shape 0 0");
    EXPECT_EQ(calls.back(), "set_cursor_position 1 0 0");
}

INSTANTIATE_TEST_SUITE_P(Paths, DirectoryView, ::testing::ValuesIn(DIRECTORY_VIEW_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DestinationForm, AfterTheEditTheFormShowsThePathFromItsStart) {
    std::strcpy(dest_dir, ("\\" + letters(39)).c_str());
    // UP reaches the directory, the first ENTER opens it, the second closes it unchanged, and ESC
    // leaves the form.
    push_key_list({UP, ENTER, ENTER, ESC});
    destination_form();
    // Outside an edit no cell is kept for the cursor, so all 31 show text: the backslash and 30
    // letters of the 40 characters.
    EXPECT_EQ(fake::text_picture(WORK_PAGE, 34, 15, 31, 1)[0], "\\" + letters(30));
    // The field is white on blue again, because closing it has moved the focus back to OK.
    EXPECT_EQ(fake::attribute_picture(WORK_PAGE, 34, 15, 31, 1)[0], field_attributes(31, "1F"));
}

}  // namespace
