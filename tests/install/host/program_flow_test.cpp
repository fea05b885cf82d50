// The installer from start to end on the fake machine: which screens follow from the
// start drive, and the clean screen it leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/install/host/installer_test_support.h"

using namespace installer_test;

namespace {

class ProgramFlow : public ::testing::Test {
protected:
    void SetUp() override { reset_installer(); }
    int run(const std::vector<uint16_t>& keys) {
        push_key_list(keys);
        const int code = fake::run_program(install_main, {"INSTALL.EXE"});
        EXPECT_EQ(fake::keys_left(), 0u) << "the script was not used up";
        return code;
    }
    // The page shown at each key wait, in order.
    std::vector<std::string> pages_at_key_waits() {
        std::vector<std::string> pages;
        std::string shown = "0";
        for (const std::string& call : fake::bios_calls()) {
            if (call.rfind("select_page ", 0) == 0) shown = call.substr(12);
            if (call.rfind("read_key", 0) == 0) pages.push_back(shown);
        }
        return pages;
    }
};

TEST_F(ProgramFlow, FromAHardDiskItConfiguresAtOnceAndEndsOnACleanScreen) {
    EXPECT_EQ(run({ENTER, ENTER, SPACE}), 0);

    ASSERT_TRUE(fake::file_exists("C:\\MVCONSAV.$$$"));
    EXPECT_EQ(fake::file_bytes("C:\\MVCONSAV.$$$")->substr(0, 2), std::string("\x00\x01", 2));
    EXPECT_EQ(pages_at_key_waits(), (std::vector<std::string>{"1", "1", "3"}));

    const std::vector<std::string>& calls = fake::bios_calls();
    ASSERT_GE(calls.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 5),
              (std::vector<std::string>{"select_page 0", "set_video_mode 3", "select_page 0", "set_cursor_shape 0 0",
                                        "set_cursor_position 0 0 0"}));
    EXPECT_EQ(std::vector<std::string>(calls.end() - 4, calls.end()),
              (std::vector<std::string>{"set_video_mode 3", "select_page 0", "set_cursor_shape 10 12",
                                        "set_cursor_position 0 0 0"}));
    EXPECT_EQ(fake::video_mode(), 3);
    EXPECT_EQ(fake::visible_page(), 0);
    EXPECT_EQ(current_page, 0);
    const fake::Cursor cursor = fake::cursor(0);
    EXPECT_EQ(cursor.start_line, 10);
    EXPECT_EQ(cursor.end_line, 12);
    EXPECT_EQ(cursor.row, 0);
    EXPECT_EQ(cursor.column, 0);
    EXPECT_EQ(fake::console_sink(), nullptr) << "the output capture was given back";
}

TEST_F(ProgramFlow, FromAFloppyEscInTheDestinationFormLeadsToTheMenus) {
    fake::add_drive('A');
    platform::drive_select(0);

    EXPECT_EQ(run({ESC, ENTER, ENTER, SPACE}), 0);

    EXPECT_TRUE(fake::file_exists("A:\\MVCONSAV.$$$")) << "the configuration works in the start directory";
    EXPECT_FALSE(fake::file_exists("C:\\MVCONSAV.$$$"));
    EXPECT_EQ(fake::dir_list("C:\\"), std::vector<std::string>{}) << "nothing was installed";
    EXPECT_EQ(pages_at_key_waits(), (std::vector<std::string>{"1", "1", "1", "3"}));
}

TEST_F(ProgramFlow, AFailedInstallationSkipsTheConfiguration) {
    fake::add_drive('A');
    platform::drive_select(0);
    fake::set_free_space('C', platform::FreeSpace{1, 100, 512, 40000});

    EXPECT_EQ(run({ENTER, SPACE}), 1);  // OK in the form, then the space error; the exit code says so

    EXPECT_EQ(skip_configuration, 1);
    EXPECT_FALSE(fake::file_exists("A:\\MVCONSAV.$$$"));
    EXPECT_FALSE(fake::file_exists("C:\\MVCONSAV.$$$"));
    EXPECT_EQ(pages_at_key_waits(), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(fake::video_mode(), 3);
    EXPECT_EQ(fake::visible_page(), 0);
}

TEST_F(ProgramFlow, TitleScreen) {
    show_title_screen();
    const std::vector<std::string> page = fake::page_text_utf8(TITLE_PAGE);
    EXPECT_EQ(page[4].substr(0, 4 * 3 + 3), "░░░░╔") << "the frame starts in column 4";
    EXPECT_EQ(fake::text_picture(TITLE_PAGE, 5, 6, 70, 1)[0],
              std::string(23, ' ') + "THE LONG NIGHT OF MORVA" + std::string(24, ' '));
    EXPECT_EQ(fake::text_picture(TITLE_PAGE, 5, 10, 70, 1)[0],
              std::string(18, ' ') + "Published by Lantern Hill Software" + std::string(18, ' '));
    EXPECT_EQ(fake::attribute_picture(TITLE_PAGE, 28, 6, 1, 1)[0], "1F");
    EXPECT_EQ(active_window.slot, MAIN_WINDOW);
}

}  // namespace
