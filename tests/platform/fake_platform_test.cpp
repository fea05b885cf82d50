// The fake's own scripting: keys, pages, recorded BIOS calls, disks, injected failures,
// the scripted command interpreter and the exit code.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstring>

#include "platform/fake/fake_platform.h"
#include "tests/support/bios_keys.h"

using namespace platform;

namespace {

// The fake machine is global state reached through free functions, so a test sees whatever the one
// before it left unless it starts from a reset. There is no TearDown: what the last test sets up
// stays until the next SetUp.
class Fake : public ::testing::Test {
protected:
    void SetUp() override { fake::reset(); }
};

TEST_F(Fake, KeysComeFromTheScriptThenEndTheTestClearly) {
    fake::push_keys({bios_keys::UP, bios_keys::ENTER});
    EXPECT_EQ(bios_read_key(), bios_keys::UP);
    EXPECT_EQ(bios_read_key(), bios_keys::ENTER);
    EXPECT_EQ(fake::keys_left(), 0u);
    uint16_t key = 0;
    // EXPECT_NONFATAL_FAILURE catches the failure that the fake reports and fails only if none
    // comes or its text differs. The assignment inside the macro still happens, so the key handed
    // back along with the failure can be checked afterwards.
    EXPECT_NONFATAL_FAILURE(key = bios_read_key(), "key script ran out");
    EXPECT_EQ(key, bios_keys::ESC);
    // A program that ignores Esc is ended rather than left spinning.
    EXPECT_THROW(
        {
            for (int i = 0; i < 1000; ++i) bios_read_key();
        },
        fake::ProgramExit);
}

TEST_F(Fake, WhatTheUserDoesRunsBeforeEachKeyWait) {
    fake::add_drive('A', 2);
    std::vector<int> disk_seen;
    // The hook holds a reference to a local vector, so it must not be called after this test. The
    // first wait sees disk 0 and puts in disk 1, and the second sees disk 1, which gives {0, 1}.
    fake::before_each_key([&] {
        disk_seen.push_back(fake::current_disk('A'));
        fake::change_disk('A', 1);
    });
    fake::push_keys({bios_keys::ENTER, bios_keys::ENTER});
    bios_read_key();
    bios_read_key();
    EXPECT_EQ(disk_seen, (std::vector<int>{0, 1}));
    EXPECT_EQ(fake::key_waits(), 2);
    fake::reset();  // the hook goes with the machine
    fake::push_keys({bios_keys::ENTER});
    bios_read_key();
    EXPECT_EQ(fake::key_waits(), 1);
}

TEST_F(Fake, ReadsStopAfterTheirBytesWithoutAnError) {
    fake::put_file("C:\\DISK.BIN", std::string(100, 'x'));
    // The 30 bytes are a budget shared by successive reads: 20, then 10, then 0. Each of them
    // succeeds with a short count, so a program has to compare counts to notice.
    fake::reads_stop_after(fake::Service::file_read, 30);
    Result h = file_open("DISK.BIN", OPEN_READ);
    ASSERT_TRUE(h.ok());
    char buffer[100];
    Result r = file_read(h.value, buffer, 20);
    EXPECT_TRUE(r.ok() && r.value == 20);
    r = file_read(h.value, buffer, 20);  // the last 10 of the 30
    EXPECT_TRUE(r.ok() && r.value == 10);
    r = file_read(h.value, buffer, 20);
    EXPECT_TRUE(r.ok() && r.value == 0);
    // Far reads are another kind: untouched.
    Result block = memory_allocate(4);
    ASSERT_TRUE(block.ok());
    // Four paragraphs of 16 bytes make a block of exactly 64. The near reads took 30 of the file's
    // 100 bytes, so the 70 left are enough for a full count.
    r = file_read_far(h.value, block.value, 64);
    EXPECT_TRUE(r.ok() && r.value == 64);
    // A program that keeps reading nothing is ended, the test failed.
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(
                                {
                                    for (int i = 0; i < 1000; ++i) file_read(h.value, buffer, 20);
                                },
                                fake::ProgramExit),
                            "goes on reading");
}

TEST_F(Fake, BiosCallsAreRecordedInOrder) {
    bios_set_video_mode(3);
    bios_select_page(1);
    bios_set_cursor_shape(10, 12);
    bios_set_cursor_position(1, 5, 20);
    fake::push_keys({bios_keys::ESC});
    bios_read_key();
    // Arguments are logged in decimal, but a key as four hex digits: 011B is Esc, scan code 01 and
    // character 1B. Scripting the key leaves no entry of its own.
    EXPECT_EQ(fake::bios_calls(), (std::vector<std::string>{"set_video_mode 3", "select_page 1",
                                                            "set_cursor_shape 10 12", "set_cursor_position 1 5 20",
                                                            "read_key 011B"}));
    EXPECT_EQ(fake::visible_page(), 1);
    fake::Cursor c = fake::cursor(1);
    EXPECT_EQ(c.start_line, 10);
    EXPECT_EQ(c.row, 5);
    EXPECT_EQ(c.column, 20);
}

TEST_F(Fake, PagesReadAsPictures) {
    bios_set_video_mode(3);  // blanks every page: spaces in grey on black
    const uint16_t page1 = TEXT_PAGE_BYTES;
    // A cell is two bytes, the character and then its attribute, so row 2, column 3 lies (2 * 80 +
    // 3) * 2 = 326 bytes into the page. The last argument counts cells, not bytes.
    text_fill(page1 + (2 * 80 + 3) * 2, 0xCD, 0x1F, 3);
    text_poke(page1 + (3 * 80 + 4) * 2, 0xB0);
    text_poke(page1 + (3 * 80 + 4) * 2 + 1, 0x79);
    // Offsets are in bytes but the length is in cells. The pictures below are taken from page 2,
    // so they check the copy as well as the fill and the pokes.
    text_copy(2 * TEXT_PAGE_BYTES, page1, TEXT_CELLS);
    // Page 2, from row 2 and column 2, five cells wide and two rows high. The fill covers columns
    // 3 to 5, which leaves one blank on either side, and the single poked cell at column 4 falls
    // in the middle of the second row.
    EXPECT_EQ(fake::text_picture(2, 2, 2, 5, 2), (std::vector<std::string>{" ═══ ", "  ░  "}));
    // Two hex digits for each cell: 07 is the blank left by the mode set, 1F the fill and 79 the
    // poked attribute.
    EXPECT_EQ(fake::attribute_picture(2, 2, 2, 5, 2), (std::vector<std::string>{"071F1F1F07", "0707790707"}));
    std::vector<std::string> lines = fake::page_text(1);
    ASSERT_EQ(lines.size(), 25u);
    // page_text gives the raw bytes of the code page, one for each cell, while page_text_utf8
    // converts them. There the shade character takes three bytes, and it starts at byte 4 because
    // four one-byte spaces come before it.
    EXPECT_EQ(lines[2].substr(3, 3), "\xCD\xCD\xCD");
    EXPECT_EQ(fake::page_text_utf8(1)[3].substr(4, 3), "░");
    // Past the four pages nothing is written and nothing is read.
    text_poke(TEXT_MEMORY_BYTES, 0x41);
    EXPECT_EQ(text_peek(TEXT_MEMORY_BYTES), 0);
    // The fill starts on the last cell and asks for ten. It is cut at the end of the memory, not
    // refused as a whole, so the first cell is still written.
    text_fill(TEXT_MEMORY_BYTES - 2, 'X', 0x4F, 10);
    EXPECT_EQ(text_peek(TEXT_MEMORY_BYTES - 2), 'X');
}

TEST_F(Fake, FloppyDisksChange) {
    // Two disks, numbered from 0, with disk 0 in the drive at the start.
    fake::add_drive('A', 2);
    fake::put_file_on_disk('A', 0, "\\MVARC.ZIP", "one");
    fake::put_file_on_disk('A', 1, "\\MVAR0001.ZIP", "two");
    EXPECT_TRUE(file_open("A:\\MVARC.ZIP", OPEN_READ).ok());
    EXPECT_EQ(file_open("A:\\MVAR0001.ZIP", OPEN_READ).error, ERROR_FILE_NOT_FOUND);
    fake::change_disk('A', 1);
    EXPECT_TRUE(file_open("A:\\MVAR0001.ZIP", OPEN_READ).ok());
    fake::change_disk('A', -1);  // no disk: drive not ready
    EXPECT_EQ(file_open("A:\\MVAR0001.ZIP", OPEN_READ).error, 21);
    // Drive 1 is A:, and 0xFFFF in this field is how the call says that it failed.
    EXPECT_EQ(drive_free_space(1).sectors_per_cluster, 0xFFFF);
    // From here on the same open of the same empty drive gives 152 where it gave 21, so the checks
    // for 21 have to come first.
    fail_critical_errors();
    EXPECT_EQ(file_open("A:\\MVAR0001.ZIP", OPEN_READ).error, 152);
    EXPECT_TRUE(fake::critical_errors_failed());
}

TEST_F(Fake, FailuresAreInjectedByCallNumber) {
    fake::put_file("C:\\A.TXT", "abc");
    // Calls are counted from 1 and only the second one fails. The failed call counts too, which is
    // why the total below is 3.
    fake::fail_call(fake::Service::file_open, 2, ERROR_ACCESS_DENIED);
    Result first = file_open("C:\\A.TXT", OPEN_READ);
    EXPECT_TRUE(first.ok());
    EXPECT_EQ(file_open("C:\\A.TXT", OPEN_READ).error, ERROR_ACCESS_DENIED);
    EXPECT_TRUE(file_open("C:\\A.TXT", OPEN_READ).ok());
    EXPECT_EQ(fake::call_count(fake::Service::file_open), 3);

    fake::fail_call(fake::Service::file_read, 1, 152, 0);  // from the next read on, for ever
    char buffer[4];
    EXPECT_EQ(file_read(first.value, buffer, 3).error, 152);
    EXPECT_EQ(file_read(first.value, buffer, 3).error, 152);

    // The refused request for 4000 takes nothing, so exactly 100 paragraphs can still be had, and
    // 100 * 16 = 1600 bytes.
    fake::set_memory_available(100);
    EXPECT_EQ(memory_allocate(4000).error, 8);
    Result block = memory_allocate(100);
    ASSERT_TRUE(block.ok());
    ASSERT_NE(fake::memory_block(block.value), nullptr);
    EXPECT_EQ(fake::memory_block(block.value)->size(), 1600u);
    // Reading past the end of a block is reported as a test failure, not as a DOS error, because
    // it would be a mistake in the program under test.
    EXPECT_NONFATAL_FAILURE(file_read_far(first.value, block.value, 2000), "block of 1600");
}

TEST_F(Fake, FilesKeepTheirDateAndTime) {
    fake::set_clock(0x6000, 0x1CC1);
    Result h = file_create("C:\\NEW.TXT");
    file_write(h.value, "x", 1);
    file_close(h.value);
    EXPECT_EQ(fake::file_stamp("C:\\NEW.TXT").time, 0x6000);
    EXPECT_EQ(fake::file_stamp("C:\\NEW.TXT").date, 0x1CC1);
    // This stamp differs from the clock set above, so the values read back can only come from the
    // file.
    fake::put_file("C:\\OLD.TXT", "y", 0x1234, 0x0421);
    Result r = file_open("C:\\OLD.TXT", OPEN_READ);
    uint16_t time = 0, date = 0;
    file_get_time(r.value, &time, &date);
    EXPECT_EQ(time, 0x1234);
    EXPECT_EQ(date, 0x0421);
}

// The sink is a plain function and can capture nothing, so it collects into this global.
// fake::reset() does not know of it, and a test that uses it has to clear it first.
std::string sunk;
void sink_into_string(const uint8_t* bytes, uint16_t count) { sunk.append(reinterpret_cast<const char*>(bytes), count); }

TEST_F(Fake, TheCommandInterpreterIsScripted) {
    // With no handler scripted the run fails, yet the command is still recorded: it is the first
    // of the two counted at the end.
    EXPECT_EQ(run_command_interpreter("UNSPOOL MVARC.ZIP").error, ERROR_FILE_NOT_FOUND);  // nothing to start
    sunk.clear();
    fake::put_file("C:\\IN.TXT", "data");
    fake::on_command([](const std::string& command) -> int {
        EXPECT_EQ(command, "UNSPOOL MVARC.ZIP");
        file_write(HANDLE_STDOUT, "line\r\n", 6);
        file_open("C:\\IN.TXT", OPEN_READ);  // left open: closed when the child ends
        // Ends the child only: the 3 comes back as the value of run_command_interpreter and the
        // test goes on. The lambda needs its written return type because it has no return
        // statement.
        program_exit(3);
    });
    file_write(HANDLE_STDOUT, "before ", 7);
    // The sink receives what the child writes, while the parent's "before " stays in the fake's
    // own console output.
    set_child_console_sink(sink_into_string);
    Result r = run_command_interpreter("UNSPOOL MVARC.ZIP");
    set_child_console_sink(nullptr);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.value, 3);
    EXPECT_EQ(sunk, "line\r\n");
    EXPECT_EQ(fake::console_output(), "before ");
    EXPECT_EQ(fake::open_file_count(), 0);
    EXPECT_EQ(fake::commands_run().size(), 2u);
}

TEST_F(Fake, ConsoleEnvironmentAndExit) {
    char_out(7);
    file_write(HANDLE_STDERR, "oops", 4);
    EXPECT_EQ(fake::char_out_bytes(), "\a");
    EXPECT_EQ(fake::error_output(), "oops");
    EXPECT_EQ(fake::console_output(), "");
    // Room for seven characters and the terminating null.
    char value[8];
    EXPECT_FALSE(env_get("COMSPEC", value, sizeof value));
    fake::set_env("COMSPEC", "C:\\COMMAND.COM");
    ASSERT_TRUE(env_get("COMSPEC", value, sizeof value));
    EXPECT_STREQ(value, "C:\\COMM");  // cut to the capacity
    // Both ways of ending a program, calling program_exit and returning from the entry, must give
    // their number as the exit code. The program's name is argv[0], so the word looked at is
    // argv[1].
    auto entry = [](int, char** argv) -> int {
        if (std::strcmp(argv[1], "exit") == 0) program_exit(7);
        return 4;
    };
    EXPECT_EQ(fake::run_program(entry, {"prog", "exit"}), 7);
    EXPECT_EQ(fake::run_program(entry, {"prog", "return"}), 4);
}

TEST_F(Fake, ResetCleansEverything) {
    // Each kind of state is changed before the reset, so that a check below cannot pass merely
    // because nothing had been touched.
    fake::add_drive('A');
    fake::put_file("C:\\X.TXT", "x");
    dir_make("C:\\SUB");
    dir_change("C:\\SUB");
    file_open("C:\\X.TXT", OPEN_READ);
    fake::push_keys({bios_keys::ENTER});
    fake::set_env("COMSPEC", "x");
    bios_set_video_mode(3);
    fake::reset();
    EXPECT_FALSE(fake::file_exists("C:\\X.TXT"));
    EXPECT_EQ(drive_free_space(1).sectors_per_cluster, 0xFFFF);
    char dir[64];
    dir_current(0, dir);
    EXPECT_STREQ(dir, "");
    EXPECT_EQ(fake::open_file_count(), 0);
    EXPECT_EQ(fake::keys_left(), 0u);
    EXPECT_TRUE(fake::bios_calls().empty());
    // 0xFF is what the fake reports until a program sets a mode.
    EXPECT_EQ(fake::video_mode(), 0xFF);
    EXPECT_FALSE(env_get("COMSPEC", dir, sizeof dir));
}

}  // namespace
