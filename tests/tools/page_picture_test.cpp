// page_picture, the README pictures' painter: its comparison with a screenshot finds one
// glyph or one colour that differs, and lets the blinking cursor's lines show either way.
// The "screenshot" here is a picture page_picture drew itself of a page that differs
// from the one compared where the case says.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/tool_test_support.h"

namespace tools_test {
namespace {

constexpr uint8_t PLAIN = 0x41, WITH_CURSOR_LINES = 0x42, OTHER = 0x43;

// Glyphs every one unlike the next; WITH_CURSOR_LINES is PLAIN with its lines 14 and 15
// filled, as a cursor of those lines draws PLAIN.
Bytes font() {
    Bytes bytes(256 * 16);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i / 16 * 7 + i % 16 * 13);
    for (int line = 0; line < 16; ++line)
        bytes[WITH_CURSOR_LINES * 16 + line] = line >= 14 ? 0xFF : bytes[PLAIN * 16 + line];
    return bytes;
}

// Every cell PLAIN in white on blue, but cell `changed` (column 5, row 3 = 245).
Bytes page(uint8_t character = PLAIN, uint8_t attribute = 0x1F, int changed = 245) {
    Bytes bytes;
    for (int cell = 0; cell < 2000; ++cell) {
        bytes.push_back(cell == changed ? character : PLAIN);
        bytes.push_back(cell == changed ? attribute : 0x1F);
    }
    return bytes;
}

// CRT controller registers 0Ah to 0Fh: cursor lines, display start, cursor address.
Bytes cursor(uint8_t start, uint8_t end, int cell, int display_start = 0x800) {
    const int address = display_start + cell;
    return {start, end, static_cast<uint8_t>(display_start >> 8), static_cast<uint8_t>(display_start),
            static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)};
}

struct PictureCase {
    const char* name;
    Bytes screen;        // the page the screenshot shows
    Bytes cursor;
    bool same;
    const char* named;   // what the failure names
};

TEST(PagePicture, ComparisonWithAScreenshotFindsOneGlyphOrColour) {
    const PictureCase cases[] = {
        {"the same page", page(), cursor(0x0E, 0x0F, 245), true, ""},
        {"one other glyph", page(OTHER), cursor(0x20, 0x00, 0), false, "column 5, row 3: character 41h in attribute 1Fh"},
        {"one other colour", page(PLAIN, 0x1E), cursor(0x20, 0x00, 0), false, "column 5, row 3: character 41h"},
        {"one other background", page(PLAIN, 0x2F), cursor(0x20, 0x00, 0), false, "column 5, row 3"},
        {"the cursor caught on", page(WITH_CURSOR_LINES), cursor(0x0E, 0x0F, 245), true, ""},
        {"cursor lines where the cursor is not", page(WITH_CURSOR_LINES), cursor(0x0E, 0x0F, 246), false,
         "column 5, row 3"},
        {"cursor lines of a hidden cursor", page(WITH_CURSOR_LINES), cursor(0x2E, 0x0F, 245), false, "column 5, row 3"},
        {"cursor lines beyond the cursor's", page(WITH_CURSOR_LINES), cursor(0x0F, 0x0F, 245), false, "column 5, row 3"},
        {"a cursor on another page", page(WITH_CURSOR_LINES), cursor(0x0E, 0x0F, 245 + 0x800, 0), false,
         "column 5, row 3"},
    };
    TempDir dir;
    write_bytes(dir.path() / "FONT.BIN", font());
    write_bytes(dir.path() / "PAGE.BIN", page());
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(dir.path() / "SCREEN.BIN", c.screen);
        write_bytes(dir.path() / "CURSOR.BIN", c.cursor);
        ProgramRun drawn = run_program(dir.path(), {PAGE_PICTURE_PROGRAM, "SCREEN.BIN", "FONT.BIN", "shot.png"});
        ASSERT_EQ(drawn.exit_code, 0) << drawn.output;
        ProgramRun compared = run_program(dir.path(), {PAGE_PICTURE_PROGRAM, "--compare", "shot.png", "CURSOR.BIN",
                                                       "PAGE.BIN", "FONT.BIN", "picture.png"});
        EXPECT_EQ(compared.exit_code, c.same ? 0 : 1) << compared.output;
        EXPECT_NE(compared.output.find(c.named), std::string::npos) << compared.output;
        if (!c.same) {
            EXPECT_NE(compared.output.find("picture.png is not what shot.png shows"), std::string::npos);
        }
        // The picture itself is the page, whatever the screenshot showed.
        run_program(dir.path(), {PAGE_PICTURE_PROGRAM, "PAGE.BIN", "FONT.BIN", "alone.png"});
        EXPECT_EQ(read_bytes(dir.path() / "picture.png"), read_bytes(dir.path() / "alone.png"));
    }
}

TEST(PagePicture, RefusesWhatIsNotAPageAFontOrAScreenshot) {
    TempDir dir;
    write_bytes(dir.path() / "FONT.BIN", font());
    write_bytes(dir.path() / "PAGE.BIN", page());
    write_bytes(dir.path() / "SHORT.BIN", Bytes(3999));
    write_bytes(dir.path() / "CURSOR.BIN", cursor(0x0E, 0x0F, 0));
    write_bytes(dir.path() / "NOT.png", Bytes(100, 'x'));
    const struct {
        std::vector<std::string> arguments;
        const char* says;
    } cases[] = {
        {{"SHORT.BIN", "FONT.BIN", "out.png"}, "SHORT.BIN is not a dumped text page of 4000 bytes"},
        {{"PAGE.BIN", "SHORT.BIN", "out.png"}, "SHORT.BIN is not an 8x16 font (256 characters) of 4096 bytes"},
        {{"--compare", "NOT.png", "CURSOR.BIN", "PAGE.BIN", "FONT.BIN", "out.png"}, "NOT.png is not a PNG file"},
        {{"--compare", "out.png", "SHORT.BIN", "PAGE.BIN", "FONT.BIN", "out.png"}, "SHORT.BIN is not the cursor's registers"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {PAGE_PICTURE_PROGRAM};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        ProgramRun run = run_program(dir.path(), arguments);
        EXPECT_EQ(run.exit_code, 1) << c.says;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
}

}  // namespace
}  // namespace tools_test
