// The sound and input menus and "MVCONSAV.$$$": key scripts against the file they leave
// and the cells they draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/install/host/installer_test_support.h"

using namespace installer_test;
using Picture = std::vector<std::string>;

namespace {

const char FILE_PATH[] = "C:\\MVCONSAV.$$$";

// The file as a new installation leaves it: the two choices, the game's 256, and eight
// empty saved-game slots (a 32-bit zero, then the 27-byte name).
std::string new_file(uint8_t sound, uint8_t input) {
    std::string bytes{static_cast<char>(sound), static_cast<char>(input)};
    // The bytes 00 01 00 00 are 256 as a little-endian 32-bit number. The length has to be passed:
    // without it the string would end at the first zero byte and come out empty.
    bytes += std::string("\x00\x01\x00\x00", 4);
    for (int slot = 0; slot < 8; ++slot) {
        bytes += std::string(4, '\0');
        bytes += "    **** EMPTY ****";
        // The label has 19 characters, and these eight zeros fill the name up to its 27 bytes.
        bytes += std::string(8, '\0');
    }
    return bytes;
}

// A file the game has used: every byte behind the choices differs from a new file's.
std::string played_file(uint8_t sound, uint8_t input) {
    std::string bytes{static_cast<char>(sound), static_cast<char>(input)};
    // Since 37 is odd, the values repeat only after 256 steps, so no two of these 252 bytes are
    // equal and a byte written to the wrong place shows in the comparison. The first one, for i =
    // 2, is 85 (55h).
    for (int i = 2; i < 254; ++i) bytes += static_cast<char>((i * 37 + 11) & 0xFF);
    return bytes;
}

// Fixture for both menus. A test queues its whole key script before the menus start, because
// run_configuration() returns only after the closing message has taken its key; what the menus
// left is read afterwards from the fake's files and pages.
class Configuration : public ::testing::Test {
protected:
    void SetUp() override {
        reset_installer();
        show_title_screen();
    }
    // A script must hold a key for each wait, including the SPACE that answers the closing message
    // and one more for an error message. The two checks afterwards hold for successful and failing
    // runs alike.
    void run(const std::vector<uint16_t>& keys) {
        push_key_list(keys);
        run_configuration();
        // A key left over means that the menus ended sooner than the script expects, for example
        // because an Enter confirmed where it should have chosen a line.
        EXPECT_EQ(fake::keys_left(), 0u) << "the script was not used up";
        EXPECT_EQ(fake::open_file_count(), 0) << "the file was left open";
    }
    void expect_closing_message() {
        // The box row is compared as raw code page 437 bytes, where BAh is the double vertical
        // frame line. Its 31 cells are two frame cells, two blanks on either side and 25
        // characters of text.
        EXPECT_EQ(fake::page_text(3)[12].substr(26, 31), "\xBA  Done, hit any key to exit  \xBA");
        // The message is drawn on page 3, yet the work page has to be the current one again when
        // the configuration returns.
        EXPECT_EQ(current_page, WORK_PAGE);
    }
};

// One script with the state before and after it. An absent optional and an empty string are
// different cases: the first is no file at all, the second a file of zero bytes.
struct FileCase {
    const char* name;
    std::optional<std::string> file_before;  // nothing: no file
    std::vector<uint16_t> keys;
    std::optional<std::string> file_after;
    int16_t sound_after, input_after;  // the choices in memory afterwards
};
// GoogleTest finds this function through the namespace of FileCase, so it has to stay beside the
// struct. Failure messages then show the case name instead of the raw bytes of the object.
void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

// In both menus the focus starts on OK, Up and Down go round in a ring, and Enter on a line
// chooses it and returns to OK. So UP, ENTER, ENTER takes the last sound line, number 3, and
// confirms; UP, UP, ENTER, ENTER then passes Mouse (1), takes Keyboard (0) and confirms; SPACE
// answers the closing message. The file is written after the second menu is confirmed, which is
// why Esc in the input menu leaves it alone although the sound choice in memory has changed.
const FileCase FILE_CASES[] = {
    {"no_file_ok_twice_creates_254_bytes", std::nullopt, {ENTER, ENTER, SPACE}, new_file(0, 1), 0, 1},
    {"no_file_roland_and_keyboard", std::nullopt, {UP, ENTER, ENTER, UP, UP, ENTER, ENTER, SPACE}, new_file(3, 0), 3, 0},
    {"saved_games_survive_a_new_choice", played_file(2, 1), {UP, ENTER, ENTER, UP, UP, ENTER, ENTER, SPACE},
     played_file(3, 0), 3, 0},
    {"stored_choices_are_offered", played_file(2, 0), {ENTER, ENTER, SPACE}, played_file(2, 0), 2, 0},
    {"esc_in_sound_menu_creates_nothing", std::nullopt, {ESC, SPACE}, std::nullopt, 0, 1},
    {"esc_in_sound_menu_changes_nothing", played_file(2, 1), {ESC, SPACE}, played_file(2, 1), 2, 1},
    {"enter_on_a_line_then_esc_goes_back", played_file(2, 1), {UP, UP, UP, ENTER, ESC, SPACE}, played_file(2, 1), 2, 1},
    {"esc_in_input_menu_keeps_the_sound_choice_in_memory_only", played_file(2, 1), {UP, ENTER, ENTER, ESC, SPACE},
     played_file(2, 1), 3, 1},
    {"down_from_ok_wraps_to_the_first_line", played_file(2, 0), {DOWN, ENTER, ENTER, ENTER, SPACE}, played_file(0, 0), 0, 0},
    {"up_from_the_first_line_wraps_to_ok", played_file(2, 0), {DOWN, UP, ENTER, DOWN, DOWN, ENTER, ENTER, SPACE},
     played_file(2, 1), 2, 1},
    {"other_keys_change_nothing", played_file(2, 0), {key('x'), LEFT, SPACE, key('1'), BACKSPACE, ENTER, ENTER, SPACE},
     played_file(2, 0), 2, 0},
    {"a_short_file_gets_two_bytes_and_no_more", std::string("\x02", 1), {ENTER, ENTER, SPACE}, std::string("\x02\x01", 2), 2, 1},
    {"an_empty_file_gets_two_bytes_and_no_more", std::string(), {ENTER, ENTER, SPACE}, std::string("\x00\x01", 2), 0, 1},
    // A damaged or foreign file: numbers that name no line are taken as the start values.
    {"foreign_numbers_are_offered_as_the_start_values", played_file(7, 0xE5), {ENTER, ENTER, SPACE}, played_file(0, 1), 0, 1},
    {"foreign_numbers_stay_in_the_file_after_esc", played_file(4, 2), {ESC, SPACE}, played_file(4, 2), 0, 1},
};

class ConfigurationFile : public Configuration, public ::testing::WithParamInterface<FileCase> {};

// Esc and confirmed scripts share these checks: both end with the closing message and without a
// bell.
TEST_P(ConfigurationFile, LeavesTheFileAndTheChoices) {
    const FileCase& c = GetParam();
    // Without this call the path stays absent, which is how the creation cases start.
    if (c.file_before) fake::put_file(FILE_PATH, *c.file_before);

    run(c.keys);

    // An empty optional on the right demands that the file does not exist, so a file created after
    // Esc fails here even if it has no bytes.
    EXPECT_EQ(fake::file_bytes(FILE_PATH), c.file_after);
    EXPECT_EQ(sound_device, c.sound_after);
    EXPECT_EQ(input_device, c.input_after);
    EXPECT_EQ(fake::char_out_bytes(), "") << "no bell on a path that worked";
    expect_closing_message();
}

// The case names become part of the test names, so they must be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Scripts, ConfigurationFile, ::testing::ValuesIn(FILE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Configuration, AFileThatCannotBeUpdatedIsNeitherReplacedNorReportedAsSaved) {
    fake::put_file(FILE_PATH, played_file(2, 1));
    fake::set_read_only(FILE_PATH);
    // Calls made while the title screen was drawn are dropped, so that the page count below covers
    // the configuration alone.
    fake::clear_bios_calls();

    // The first SPACE answers the error message and the second the closing one.
    run({UP, ENTER, ENTER, ENTER, SPACE, SPACE});

    EXPECT_EQ(fake::file_bytes(FILE_PATH), played_file(2, 1));
    EXPECT_EQ(fake::char_out_bytes(), "\a");
    EXPECT_EQ(std::count(fake::bios_calls().begin(), fake::bios_calls().end(), "select_page 3"), 2)
        << "the error, then the closing message";
    expect_closing_message();
}

TEST_F(Configuration, AFileThatCannotBeCreatedIsReportedBeforeTheClosingMessage) {
    fake::fail_call(fake::Service::file_create, 1, platform::ERROR_ACCESS_DENIED);
    // There is no file yet, so confirming both menus leads to the create call that has been told
    // to fail. The extra SPACE is for the error message.
    run({ENTER, ENTER, SPACE, SPACE});
    EXPECT_FALSE(fake::file_exists(FILE_PATH));
    EXPECT_EQ(fake::char_out_bytes(), "\a");
    expect_closing_message();
}

TEST_F(Configuration, AFailedWriteIsReported) {
    fake::fail_call(fake::Service::file_write, 1, platform::ERROR_ACCESS_DENIED);
    fake::put_file(FILE_PATH, played_file(2, 1));
    run({ENTER, ENTER, SPACE, SPACE});
    EXPECT_EQ(fake::char_out_bytes(), "\a");
    expect_closing_message();
}

// ---- What the menus draw ---------------------------------------------------------------

// A picture row: the text (UTF-8) with blanks up to `width` cells.
std::string padded(std::string text, size_t width) {
    size_t cells = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so the check mark's
    // three bytes make one cell: " √ No sound" is 13 bytes but 11 cells.
    for (unsigned char c : text) cells += (c & 0xC0) != 0x80;
    // The text must not be wider than `width`, because the subtraction is unsigned.
    return text + std::string(width - cells, ' ');
}

// Attributes of a row of cells from column `first`: the main window's 1Fh, with spans.
struct Span {
    // The column is a screen column, not an offset into the row, so a span can be read off the
    // picture whatever `first` is.
    int column, length;
    const char* attribute;
};
// Gives two hexadecimal digits per cell. For example first 27, width 37 and the spans {28, 1,
// "1E"} and {29, 9, "17"} give 1F once, 1E once, 17 nine times and 1F for the remaining 26 cells.
// Where spans overlap, the later one wins.
std::string attribute_row(int first, int width, std::initializer_list<Span> spans) {
    std::string row;
    for (int column = first; column < first + width; ++column) {
        const char* attribute = "1F";
        for (const Span& span : spans)
            if (column >= span.column && column < span.column + span.length) attribute = span.attribute;
        row += attribute;
    }
    return row;
}

TEST_F(Configuration, SoundMenuAsItFirstAppears) {
    // Esc draws nothing, so the work page still shows the menu as it was before the first key.
    run({ESC, SPACE});
    EXPECT_EQ(fake::text_picture(WORK_PAGE, 27, 8, 37, 11), (Picture{
                                                                padded(" SOUND CONFIGURATION MENU", 37),
                                                                padded("", 37),
                                                                padded("ished by Lantern Hill Software", 37),
                                                                padded("", 37),
                                                                padded("", 37),
                                                                padded(" √ No sound", 37),
                                                                padded("   Internal speaker", 37),
                                                                padded("   Adlib/Sound Blaster or compatible", 37),
                                                                padded("   Roland card", 37),
                                                                padded("", 37),
                                                                padded("            OK", 37),
                                                            }));
    // Rows 13 to 18. The check mark is yellow (1E), the unfocused lines are light grey (17), and
    // OK in columns 37 to 42 carries the focus as yellow on grey (7E). A span covers a line's text
    // together with the two cells in front of it.
    EXPECT_EQ(fake::attribute_picture(WORK_PAGE, 27, 13, 37, 6), (Picture{
        attribute_row(27, 37, {{28, 1, "1E"}, {29, 9, "17"}}),
        attribute_row(27, 37, {{28, 18, "17"}}),
        attribute_row(27, 37, {{28, 35, "17"}}),
        attribute_row(27, 37, {{28, 13, "17"}}),
        attribute_row(27, 37, {}),
        attribute_row(27, 37, {{37, 6, "7E"}}),
    }));
    // Title and help window, over the title screen.
    EXPECT_EQ(fake::text_picture(WORK_PAGE, 21, 1, 38, 1)[0], "Use ↑↓ to move cursor, ENTER to select");
    EXPECT_EQ(fake::attribute_picture(WORK_PAGE, 1, 0, 78, 1)[0], attribute_row(1, 78, {}));
    EXPECT_EQ(fake::text_picture(WORK_PAGE, 28, 6, 23, 1)[0], "THE LONG NIGHT OF MORVA");
}

TEST_F(Configuration, TheFocusedLineIsWhiteAndTheOkButtonGrey) {
    run({UP, UP, ESC, SPACE});  // focus on "Adlib/Sound Blaster"
    // The focused line needs no span, since its white on blue is the window's own 1F. The check
    // mark stays on "No sound": moving the focus chooses nothing.
    EXPECT_EQ(fake::attribute_picture(WORK_PAGE, 27, 13, 37, 6), (Picture{
        attribute_row(27, 37, {{28, 1, "1E"}, {29, 9, "17"}}),
        attribute_row(27, 37, {{28, 18, "17"}}),
        attribute_row(27, 37, {}),
        attribute_row(27, 37, {{28, 13, "17"}}),
        attribute_row(27, 37, {}),
        attribute_row(27, 37, {{37, 6, "17"}}),
    }));
}

TEST_F(Configuration, EnterOnALineMovesTheCheckMarkAndTheFocusToOk) {
    run({UP, UP, UP, ENTER, ESC, SPACE});  // Esc draws nothing: the page shows the state after Enter
    EXPECT_EQ(fake::text_picture(WORK_PAGE, 28, 13, 2, 2), (Picture{"  ", "√ "}));
    // With its mark gone, "No sound" is one grey span of 1 + 9 = 10 cells, and the yellow cell is
    // now on the next row.
    EXPECT_EQ(fake::attribute_picture(WORK_PAGE, 27, 13, 37, 6), (Picture{
        attribute_row(27, 37, {{28, 10, "17"}}),
        attribute_row(27, 37, {{28, 1, "1E"}, {29, 17, "17"}}),
        attribute_row(27, 37, {{28, 35, "17"}}),
        attribute_row(27, 37, {{28, 13, "17"}}),
        attribute_row(27, 37, {}),
        attribute_row(27, 37, {{37, 6, "7E"}}),
    }));
}

TEST_F(Configuration, InputMenuIsDrawnOnAFreshCopyOfTheTitlePage) {
    // DOWN wraps from OK to "No sound", the first ENTER chooses it and the second confirms. The
    // next DOWN wraps in the input menu in the same way and lands on its first line.
    run({DOWN, ENTER, ENTER, DOWN, ESC, SPACE});  // sound confirmed; input: focus on "Keyboard"
    EXPECT_EQ(fake::text_picture(WORK_PAGE, 27, 8, 37, 11), (Picture{
                                                                padded(" INPUT CONFIGURATION MENU", 37),
                                                                padded("", 37),
                                                                padded("ished by Lantern Hill Software", 37),
                                                                padded("", 37),
                                                                padded("", 37),
                                                                padded("", 37),
                                                                padded("      Keyboard", 37),
                                                                padded("    √ Mouse", 37),
                                                                padded("", 37),
                                                                padded("", 37),
                                                                padded("            OK", 37),
                                                            }));
    // Rows 14 to 18. The check mark stands in column 31 here, three columns further right than in
    // the sound menu.
    EXPECT_EQ(fake::attribute_picture(WORK_PAGE, 27, 14, 37, 5), (Picture{
        attribute_row(27, 37, {}),
        attribute_row(27, 37, {{31, 1, "1E"}, {32, 6, "17"}}),
        attribute_row(27, 37, {}),
        attribute_row(27, 37, {}),
        attribute_row(27, 37, {{37, 6, "17"}}),
    }));
}

TEST_F(Configuration, OtherKeysDrawNothing) {
    push_key_list({UP, UP});
    push_key_list({ESC, SPACE});
    run_configuration();
    const Picture with_arrows_only = fake::page_text(WORK_PAGE);

    // Starts afresh, so that the second run neither continues from the first one's focus nor finds
    // its drawing on the page.
    SetUp();
    // The two UP keys are the same as before with other keys mixed in, so the focus ends on the
    // same line and the pages can be compared whole.
    push_key_list({UP, key('q'), LEFT, UP, key('\t')});
    push_key_list({ESC, SPACE});
    run_configuration();
    EXPECT_EQ(fake::page_text(WORK_PAGE), with_arrows_only);
    EXPECT_EQ(fake::keys_left(), 0u);
}

TEST_F(Configuration, HelpWindowStaysOnTheTitlePageAndSlotZeroIsSelectedForTheMenus) {
    run({ESC, SPACE});
    EXPECT_EQ(fake::text_picture(TITLE_PAGE, 1, 0, 78, 3)[1],
              "║" + std::string(19, ' ') + "Use ↑↓ to move cursor, ENTER to select" + std::string(19, ' ') + "║");
    // Column 26 is also where expect_closing_message() finds the left frame of the box.
    EXPECT_EQ(window_slots[TRANSIENT_WINDOW].left, 26) << "the closing message box is the last transient window";
    EXPECT_EQ(window_slots[MAIN_WINDOW].left, 4);
}

}  // namespace
