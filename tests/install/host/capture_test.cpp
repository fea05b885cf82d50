// The output capture: what a child writes to standard output becomes progress dots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/capture.h"
#include "install/capture_output.h"
#include "install/install_state.h"
#include "install/progress.h"
#include "install/screen.h"
#include "platform/fake/fake_platform.h"
#include "platform/platform.h"
#include "tests/support/installer_reset.h"

namespace {

constexpr uint8_t DOT_ATTRIBUTE = 0x1E;

// The cells of one screen row of page 2, from column 29 on: '.' for a dot in yellow on
// blue, '?' for a dot in another colour, ' ' for anything else.
std::string dot_row(int row) {
    std::string cells;
    for (int column = 29; column < 80; ++column) {
        bool dot = fake::cell_character(PROGRESS_PAGE, column, row) == '.';
        bool yellow = fake::cell_attribute(PROGRESS_PAGE, column, row) == DOT_ATTRIBUTE;
        cells += dot ? (yellow ? '.' : '?') : ' ';
    }
    while (!cells.empty() && cells.back() == ' ') cells.pop_back();
    return cells;
}

class Capture : public testing::Test {
protected:
    void SetUp() override {
        fresh::start_installer();
        // As during the extraction of a two-volume archive: the dots go to screen row 16.
        progress_row = 7;
        show_page(PROGRESS_PAGE);
    }

    static uint16_t write(uint16_t handle, const std::string& bytes) {
        platform::Result r = platform::file_write(handle, bytes.data(), static_cast<uint16_t>(bytes.size()));
        EXPECT_TRUE(r.ok());
        return r.value;
    }
};

TEST_F(Capture, HooksTakeTheInterruptsAndTheSinkAndGiveBothBack) {
    EXPECT_TRUE(fake::capture_interrupts_taken());
    EXPECT_NE(fake::console_sink(), nullptr);
    remove_hooks();
    EXPECT_FALSE(fake::capture_interrupts_taken());
    EXPECT_EQ(fake::console_sink(), nullptr);
    remove_hooks();  // nothing left to give back
    EXPECT_FALSE(fake::capture_interrupts_taken());
}

struct WriteCase {
    const char* what;
    uint16_t handle;
    std::string bytes;
    std::string dots;  // row 16 from column 29
};

TEST_F(Capture, EachCarriageReturnWrittenToStandardOutputIsOneDot) {
    const WriteCase cases[] = {
        {"zero bytes", 1, "", ""},
        {"a member's line", 1, " Extract: MORVA.BIN ...  done.\r\n", "."},
        {"several carriage returns", 1, "\r\r\r", "..."},
        {"CR LF pairs", 1, "a\r\nb\r\n", ".."},
        {"line feed alone", 1, "\n\n", ""},
        {"the extractor's own dots", 1, "UnShrink: SEQ1.DFF ....", ""},
        {"standard error", 2, "\r\n", ""},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        EXPECT_EQ(write(c.handle, c.bytes), c.bytes.size());
        EXPECT_EQ(dot_row(16), c.dots);
        EXPECT_EQ(fake::console_output(), "");  // nothing reaches the screen as text
        EXPECT_EQ(dot_column, FIRST_DOT_COLUMN + c.dots.size());
    }
}

TEST_F(Capture, WritesToFilesAndOtherServicesAreUntouched) {
    platform::Result file = platform::file_create("C:\\LOG.TXT");
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(write(file.value, "one\r\ntwo\r\n"), 10u);
    platform::file_close(file.value);
    EXPECT_EQ(fake::file_bytes("C:\\LOG.TXT"), "one\r\ntwo\r\n");
    EXPECT_EQ(write(platform::HANDLE_STDERR, "err\r\n"), 5u);
    EXPECT_EQ(fake::error_output(), "err\r\n");
    platform::char_out(0x07);  // the bell passes
    EXPECT_EQ(fake::char_out_bytes(), "\x07");
    EXPECT_EQ(dot_row(16), "");
}

TEST_F(Capture, DotsStopAtTheWindowsInnerEdge) {
    for (int member = 0; member < 46; ++member) write(1, "  done.\r\n");
    // 46 dots fill columns 29 to 74, the window's last interior column.
    EXPECT_EQ(dot_row(16), std::string(46, '.'));
    EXPECT_EQ(fake::cell_character(PROGRESS_PAGE, 28, 16), 0);  // nothing before column 29
    // A full destination's hundreds of error lines draw nothing further: not on the frame,
    // the shadow, the rows below, nor past the page.
    std::vector<uint8_t> before;
    for (uint16_t offset = 0; offset < 4 * 4096; ++offset) before.push_back(platform::text_peek(offset));
    write(1, std::string(3000, '\r'));
    for (uint16_t offset = 0; offset < 4 * 4096; ++offset) ASSERT_EQ(platform::text_peek(offset), before[offset]) << offset;
    EXPECT_EQ(dot_column, FIRST_DOT_COLUMN + 46 + 3000);
}

TEST_F(Capture, NoDotsWhenTheProgressRowIsOffThePage) {
    // A distribution of many volumes pushes the progress row past screen row 24.
    progress_row = 16;
    write(1, "\r\n\r\n");
    for (uint16_t offset = 0; offset < 4 * 4096; ++offset) ASSERT_EQ(platform::text_peek(offset), 0);
}

TEST_F(Capture, DotsGoToThePageShownAtTheTimeOfTheWrite) {
    show_page(WORK_PAGE);
    write(1, "\r");
    EXPECT_EQ(fake::cell_character(WORK_PAGE, 29, 16), '.');
    EXPECT_EQ(dot_row(16), "");
}

// The lines as the extractor writes them, in the pieces it writes them in: only members
// that came out whole pass for a whole extraction, and the kind of the error lines names
// the cause.
TEST_F(Capture, TheLinesTellAWholeExtractionAndTheCauseOfOneThatIsNot) {
    using enum CapturedExtraction;
    struct Case {
        const char* what;
        std::vector<std::string> writes;
        CapturedExtraction said;
    };
    const std::string member = " Extract: MORVA.BIN ...  done.\r\n";
    const std::string read_error = " Extract: A ... DOS error [152] on file [A] \r\n";
    for (const Case& c : {
             Case{"nothing written", {}, nothing},
             Case{"an empty line alone", {"\r\n"}, nothing},
             Case{"the interpreter's complaint", {"Bad command or file name\r\n"}, nothing},
             Case{"whole members, a piece at a time", {" Extract: MORVA.BIN ...", ".", ".", "  done.\r\n", member}, whole},
             Case{"a line with done in pieces", {"UnShrink: A ...  do", "ne.", "\r", "\n"}, whole},
             Case{"an empty line, which reports nothing", {member, "\r\n", "\r\n"}, whole},
             Case{"a CRC line after a member", {member, " CRC error [data damaged] on file [MORVA.BIN] \r\n"}, damaged},
             Case{"a header the extractor cannot read", {member, "Invalid Zipfile Header\r\n"}, damaged},
             Case{"a header that is all there is", {"Invalid Zipfile Header\r\n"}, damaged},
             Case{"an archive cut inside a member", {member, "Unexpected end of Zipfile: SEQ1.DFF\r\n"}, damaged},
             Case{"a member of an unknown method", {"Unknown compression method.", "  done.\r\n"}, damaged},
             Case{"a read error inside a member's line", {read_error, "  done.\r\n", member}, damaged},
             Case{"a read error in the last line", {member, read_error}, damaged},
             Case{"a disk full inside a member's line",
                  {" Extract: A ...", " DOS error [disk full] on file [A] \r\n", "  done.\r\n"}, disk_full},
             Case{"an output that cannot be created",
                  {member, " DOS error [access denied] on file [B] \r\n", "Can't create output: B\r\n"}, disk_full},
             Case{"damage before a full disk",
                  {member, " CRC error [data damaged] on file [MORVA.BIN] \r\n", " Extract: A ...",
                   " DOS error [disk full] on file [A] \r\n", "  done.\r\n"},
                  damaged},
             Case{"a line the installer does not know, beside members", {member, "Something else\r\n"}, damaged},
             Case{"a line left unfinished", {member, " Extract: SEQ1.DFF ..."}, damaged},
         }) {
        SCOPED_TRACE(c.what);
        forget_captured_lines();
        for (const std::string& w : c.writes) write(1, w);
        EXPECT_EQ(captured_extraction(), c.said);
    }
    write(1, "Invalid Zipfile Header\r\n");
    forget_captured_lines();
    write(1, member);
    EXPECT_EQ(captured_extraction(), whole) << "forgotten at the start of an extraction";
}

TEST_F(Capture, AfterRemoveHooksStandardOutputIsTextAgain) {
    remove_hooks();
    write(1, "hello\r\n");
    EXPECT_EQ(fake::console_output(), "hello\r\n");
    EXPECT_EQ(dot_row(16), "");
    remove_hooks();  // a second time does nothing
    install_hooks();
    install_hooks();
    write(1, "\r\n");
    EXPECT_EQ(dot_row(16), ".");
}

}  // namespace
