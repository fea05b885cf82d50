// The screen kit, cell for cell on the fake machine's text pages.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "tests/install/host/installer_test_support.h"

using namespace installer_test;
using Picture = std::vector<std::string>;

namespace {

std::string repeat(const std::string& cell, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += cell;
    return out;
}

class ScreenKit : public ::testing::Test {
protected:
    void SetUp() override {
        reset_installer();
        clear_page(0);
        fake::clear_bios_calls();
    }
};

struct PutTextCase {
    const char* name;
    const char* text;
    int16_t x, y, alignment, field_width;
    int first_column;      // where the text should start on screen
    std::string expected;  // the cells written, from first_column on (as UTF-8)
};
void PrintTo(const PutTextCase& c, std::ostream* out) { *out << c.name; }

// All in the main window (frame at column 4, row 4; interior from column 5, row 5).
const PutTextCase PUT_TEXT_CASES[] = {
    {"left", "Drive", 10, 8, ALIGN_LEFT, -1, 15, "Drive"},
    {"alignment 3 is left", "Drive", 10, 8, 3, -1, 15, "Drive"},
    {"alignment 0 is left", "Drive", 10, 8, 0, -1, 15, "Drive"},
    {"right ends before column x", "abc", 10, 8, ALIGN_RIGHT, -1, 12, "abc"},
    {"centred 23 characters", "THE LONG NIGHT OF MORVA", 35, 1, ALIGN_CENTRE, -1, 28, "THE LONG NIGHT OF MORVA"},
    {"centred 24 characters", "SOUND CONFIGURATION MENU", 35, 3, ALIGN_CENTRE, -1, 28, "SOUND CONFIGURATION MENU"},
    {"centred 6 characters", "  OK  ", 35, 13, ALIGN_CENTRE, -1, 37, "  OK  "},
    {"centring ignores x", "  OK  ", 0, 13, ALIGN_CENTRE, -1, 37, "  OK  "},
    {"short text padded to the field", "C", 29, 8, ALIGN_LEFT, 2, 34, "C "},
    {"long text cut to the field", "\\ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABC", 29, 10, ALIGN_LEFT, 31, 34,
     "\\ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"},
    {"centring uses the whole length even when cut", "ABCDEFGHIJ", 0, 2, ALIGN_CENTRE, 4, 35, "ABCD"},
    {"empty text fills the field with blanks", "", 29, 8, ALIGN_LEFT, 3, 34, "   "},
};

class PutText : public ScreenKit, public ::testing::WithParamInterface<PutTextCase> {};

TEST_P(PutText, WritesExactlyItsCellsInItsAttribute) {
    const PutTextCase& c = GetParam();
    draw_window(0, 4, 4, 70, 15, 15, 1);
    const int row = 5 + c.y;
    uint8_t characters_before[80], attributes_before[80];
    for (int column = 0; column < 80; ++column) {
        characters_before[column] = fake::cell_character(0, column, row);
        attributes_before[column] = fake::cell_attribute(0, column, row);
    }

    put_text(c.text, c.x, c.y, c.alignment, 14, 7, c.field_width);

    const int end = c.first_column + static_cast<int>(c.expected.size());
    for (int column = 0; column < 80; ++column) {
        const bool in_field = column >= c.first_column && column < end;
        EXPECT_EQ(fake::cell_character(0, column, row),
                  in_field ? static_cast<uint8_t>(c.expected[column - c.first_column]) : characters_before[column])
            << "column " << column;
        EXPECT_EQ(fake::cell_attribute(0, column, row), in_field ? 0x7E : attributes_before[column])
            << "column " << column;
    }
    EXPECT_TRUE(fake::bios_calls().empty()) << "put_text leaves the cursor alone";
}

INSTANTIATE_TEST_SUITE_P(Cases, PutText, ::testing::ValuesIn(PUT_TEXT_CASES),
                         [](const auto& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST_F(ScreenKit, PutTextWithFieldWidthZeroWritesNothing) {
    draw_window(0, 4, 4, 70, 15, 15, 1);
    const Picture text = fake::page_text(0);
    const Picture attributes = fake::attribute_picture(0, 0, 0, 80, 25);
    put_text("SOMETHING", 3, 3, ALIGN_LEFT, 14, 7, 0);
    put_text("SOMETHING", 3, 3, ALIGN_CENTRE, 14, 7, 0);
    EXPECT_EQ(fake::page_text(0), text);
    EXPECT_EQ(fake::attribute_picture(0, 0, 0, 80, 25), attributes);
}

TEST_F(ScreenKit, PutTextPastColumn79GoesOnInTheNextRow) {
    draw_window(1, 70, 2, 6, 1, 15, 1);
    put_text("ABCDEFGHIJ", 2, 0, ALIGN_LEFT, 15, 4, -1);  // starts at column 73 of row 3
    EXPECT_EQ(fake::text_picture(0, 73, 3, 7, 1), (Picture{"ABCDEFG"}));
    EXPECT_EQ(fake::text_picture(0, 0, 4, 4, 1), (Picture{"HIJ░"}));
    EXPECT_EQ(fake::attribute_picture(0, 0, 4, 4, 1), (Picture{"4F4F4F79"}));
}

TEST_F(ScreenKit, PutTextDrawsOnTheCurrentPageOnly) {
    show_page(2);
    draw_window(0, 4, 4, 70, 15, 15, 1);
    put_text("X", 0, 0, ALIGN_LEFT, 15, 1, -1);
    EXPECT_EQ(fake::cell_character(2, 5, 5), 'X');
    EXPECT_EQ(fake::cell_character(0, 5, 5), 0xB0);
}

TEST_F(ScreenKit, DrawWindowFramesInteriorAndOffsetShadow) {
    draw_window(3, 2, 1, 4, 2, 15, 4);
    EXPECT_EQ(fake::text_picture(0, 1, 0, 9, 7), (Picture{
                                                      "░░░░░░░░░",
                                                      "░╔════╗░░",
                                                      "░║    ║░░",
                                                      "░║    ║░░",
                                                      "░╚════╝░░",
                                                      "░░░░░░░░░",
                                                      "░░░░░░░░░",
                                                  }));
    EXPECT_EQ(fake::attribute_picture(0, 1, 0, 9, 7), (Picture{
                                                           "797979797979797979",
                                                           "794F4F4F4F4F4F7979",
                                                           "794F4F4F4F4F4F0879",
                                                           "794F4F4F4F4F4F0879",
                                                           "794F4F4F4F4F4F0879",
                                                           "797908080808080879",
                                                           "797979797979797979",
                                                       }));
    EXPECT_EQ(window_slots[3].left, 2);
    EXPECT_EQ(window_slots[3].top, 1);
    EXPECT_EQ(window_slots[3].width, 4);
    EXPECT_EQ(window_slots[3].height, 2);
    EXPECT_EQ(window_slots[3].foreground, 15);
    EXPECT_EQ(window_slots[3].background, 4);
    EXPECT_EQ(active_window.slot, 3);
    EXPECT_EQ(active_window.window.left, 2);
}

TEST_F(ScreenKit, MainWindowCoversColumns4To75AndRows4To20WithItsShadow) {
    draw_window(0, 4, 4, 70, 15, 15, 1);
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            const bool frame = column >= 4 && column <= 75 && row >= 4 && row <= 20;
            const bool shadow = !frame && ((column == 76 && row >= 5 && row <= 21) || (row == 21 && column >= 5 && column <= 76));
            const uint8_t attribute = frame ? 0x1F : shadow ? 0x08 : 0x79;
            ASSERT_EQ(fake::cell_attribute(0, column, row), attribute) << "column " << column << ", row " << row;
            if (!frame) {
                ASSERT_EQ(fake::cell_character(0, column, row), 0xB0) << "column " << column << ", row " << row;
            }
        }
    }
    EXPECT_EQ(fake::cell_character(0, 4, 4), 0xC9);
    EXPECT_EQ(fake::cell_character(0, 75, 4), 0xBB);
    EXPECT_EQ(fake::cell_character(0, 4, 20), 0xC8);
    EXPECT_EQ(fake::cell_character(0, 75, 20), 0xBC);
    EXPECT_EQ(fake::cell_character(0, 40, 12), ' ');
}

TEST_F(ScreenKit, ClearPageFillsTheGivenPageAndParksTheCursorWithoutRecordingThePage) {
    show_page(1);
    fake::clear_bios_calls();
    clear_page(2);
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column) {
            ASSERT_EQ(fake::cell_character(2, column, row), 0xB0);
            ASSERT_EQ(fake::cell_attribute(2, column, row), 0x79);
        }
    EXPECT_EQ(current_page, 1);
    EXPECT_EQ(fake::bios_calls(), (std::vector<std::string>{"set_video_mode 3", "select_page 2",
                                                            "set_cursor_shape 0 0",
                                                            "set_cursor_position 1 0 0"}));
}

TEST_F(ScreenKit, ShowPageAndSetCursorGoToTheBios) {
    show_page(2);
    set_cursor(10, 12, 34, 13);
    EXPECT_EQ(current_page, 2);
    EXPECT_EQ(fake::visible_page(), 2);
    EXPECT_EQ(fake::bios_calls(),
              (std::vector<std::string>{"select_page 2", "set_cursor_shape 10 12", "set_cursor_position 2 13 34"}));
}

TEST_F(ScreenKit, CopyPageCopiesTheWholeScreen) {
    draw_window(0, 4, 4, 70, 15, 15, 1);
    put_text("corner", 0, 0, ALIGN_LEFT, 14, 1, -1);
    copy_page(0, 3);
    EXPECT_EQ(fake::page_text(3), fake::page_text(0));
    EXPECT_EQ(fake::attribute_picture(3, 0, 0, 80, 25), fake::attribute_picture(0, 0, 0, 80, 25));
}

TEST_F(ScreenKit, ReadKeyGivesTheWholeKeyWord) {
    push_key_list({UP, key('d')});
    EXPECT_EQ(read_key(), UP);
    EXPECT_EQ(read_key(), 'd');
}

TEST_F(ScreenKit, MessageBoxDrawsOverACopyAndReturnsToTheUntouchedPage) {
    show_page(1);
    clear_page(1);
    draw_window(0, 4, 4, 70, 15, 15, 1);
    put_text("UNDER THE BOX", 0, 9, ALIGN_CENTRE, 15, 1, -1);  // row 14, columns 33 to 45
    const Picture page_before = fake::page_text(1);
    const Picture attributes_before = fake::attribute_picture(1, 0, 0, 80, 25);
    push_key_list({SPACE});
    fake::clear_bios_calls();

    message_box("Done, hit any key to exit");

    EXPECT_EQ(current_page, 1);
    EXPECT_EQ(fake::visible_page(), 1);
    EXPECT_EQ(fake::bios_calls(), (std::vector<std::string>{"select_page 3", "read_key 3920", "select_page 1"}));
    EXPECT_EQ(fake::page_text(1), page_before);
    EXPECT_EQ(fake::attribute_picture(1, 0, 0, 80, 25), attributes_before);
    // Frame at columns 26 to 56, rows 11 to 13; shadow in column 57 and row 14.
    EXPECT_EQ(fake::text_picture(3, 25, 10, 34, 5), (Picture{
                                                        "                                  ",
                                                        " ╔═════════════════════════════╗  ",
                                                        " ║  Done, hit any key to exit  ║  ",
                                                        " ╚═════════════════════════════╝  ",
                                                        "        UNDER THE BOX             ",
                                                    }));
    const std::string box = repeat("4F", 31);
    EXPECT_EQ(fake::attribute_picture(3, 25, 10, 34, 5), (Picture{
                                                             repeat("1F", 34),
                                                             "1F" + box + "1F1F",
                                                             "1F" + box + "081F",
                                                             "1F" + box + "081F",
                                                             "1F1F" + repeat("08", 31) + "1F",
                                                         }));
    EXPECT_EQ(window_slots[TRANSIENT_WINDOW].left, 26);
    EXPECT_EQ(active_window.slot, TRANSIENT_WINDOW);
}

// Every box and its shadow lie inside the main window's interior (columns 5 to 74): a
// short text as it always was, the longest messages with fewer blanks, a text longer than
// the window holds cut at its edge.
TEST_F(ScreenKit, MessageBoxesStayInsideTheMainWindow) {
    struct Case {
        std::string text;
        int left, width;           // the frame's first column, the interior's width
        std::string row;           // the interior as shown
    };
    const std::string longest = "Error : unable to decompress all files, requires more disk space.";  // 65
    const std::string sixty_one(61, 'x');
    for (const Case& c : {
             Case{"Done, hit any key to configure.", 23, 35, "  Done, hit any key to configure.  "},
             Case{sixty_one, 7, 65, "  " + sixty_one + "  "},
             Case{longest, 5, 67, " " + longest + " "},
             Case{std::string(80, 'y'), 5, 67, std::string(67, 'y')},
         }) {
        SCOPED_TRACE(c.text);
        fresh::reset_installer();
        show_page(1);
        clear_page(1);
        draw_window(MAIN_WINDOW, 4, 4, 70, 15, 15, 1);
        const Picture outside_before = fake::attribute_picture(1, 75, 0, 5, 25);
        push_key_list({SPACE});
        message_box(c.text.c_str());
        EXPECT_EQ(window_slots[TRANSIENT_WINDOW].left, c.left);
        EXPECT_EQ(window_slots[TRANSIENT_WINDOW].width, c.width);
        EXPECT_GE(c.left, 5);
        EXPECT_LE(c.left + c.width + 2, 74) << "the shadow's column";
        std::string shown;
        for (int column = c.left + 1; column <= c.left + c.width; ++column) shown += static_cast<char>(fake::cell_character(3, column, 12));
        EXPECT_EQ(shown, c.row);
        // The window's frame and what lies right of it are as they were.
        EXPECT_EQ(fake::attribute_picture(3, 75, 0, 5, 25), outside_before);
        EXPECT_EQ(fake::cell_character(3, 75, 12), 0xBA);
    }
}

}  // namespace
