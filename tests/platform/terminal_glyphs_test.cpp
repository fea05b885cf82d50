// What the terminal screen draws where it cannot show a glyph or a colour as the PC does.
#include <gtest/gtest.h>

#include "platform/common/cp437.h"
#include "platform/host/terminal_colours.h"

namespace {

// Every byte has a stand-in a terminal can show; the frames, shades, arrows and the
// check mark of the screens are drawn with the line-drawing set.
TEST(TerminalGlyphs, EveryByteHasAStandInAndTheScreensGlyphsDrawAsLines) {
    for (int byte = 0; byte < 256; ++byte) {
        cp437::StandIn s = cp437::stand_in(static_cast<uint8_t>(byte));
        EXPECT_TRUE(s.ascii >= 0x20 && s.ascii < 0x7F) << std::hex << byte;
        if (byte >= 0x20 && byte < 0x7F) {
            EXPECT_EQ(s.ascii, byte);
        }
        if (byte >= 0xB3 && byte <= 0xDA) {  // box drawing
            EXPECT_NE(s.line_drawing, 0) << std::hex << byte;
        }
    }
    const struct {
        uint8_t byte;
        char line_drawing, ascii;
    } SCREEN_GLYPHS[] = {
        {0xC9, 'l', '+'}, {0xBB, 'k', '+'}, {0xC8, 'm', '+'}, {0xBC, 'j', '+'},  // the frame's corners
        {0xCD, 'q', '-'}, {0xBA, 'x', '|'}, {0xC4, 'q', '-'}, {0xB3, 'x', '|'},  // its lines
        {0xCC, 't', '+'}, {0xB9, 'u', '+'}, {0xCA, 'v', '+'}, {0xCB, 'w', '+'}, {0xCE, 'n', '+'},  // tees, cross
        {0xB0, 'a', '#'}, {0xDB, '0', '#'},                                     // shade, block
        {0x18, '-', '^'}, {0x19, '.', 'v'}, {0x10, '+', '>'},                   // the help line's arrows, "══►"
        {0xFB, '`', '*'},                                                       // the check mark
        {0x82, 0, 'e'},   {0x00, 0, ' '},   {0x1B, ',', '<'},
    };
    for (const auto& g : SCREEN_GLYPHS) {
        cp437::StandIn s = cp437::stand_in(g.byte);
        EXPECT_EQ(s.line_drawing, g.line_drawing) << std::hex << int(g.byte);
        EXPECT_EQ(s.ascii, g.ascii) << std::hex << int(g.byte);
    }
}

// The VGA colours' nearest among a 256-colour terminal's fixed ones: white and light grey
// stay far apart (the menu focus), yellow on light grey stays readable (the OK button).
TEST(TerminalColours, EachVgaColourHasItsNearestFixedColour) {
    const int NEAREST[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
    for (int n = 0; n < 16; ++n)
        EXPECT_EQ(terminal_colours::nearest_xterm_colour(terminal_colours::VGA_RGB[n]), NEAREST[n]) << n;
    EXPECT_EQ(terminal_colours::xterm_rgb(231), 0xFFFFFFu);
    EXPECT_EQ(terminal_colours::xterm_rgb(248), 0xA8A8A8u);
    EXPECT_EQ(terminal_colours::xterm_rgb(19), 0x0000AFu);
}

// Console text for a terminal: nothing that acts on it gets through as itself.
TEST(TerminalGlyphs, ConsoleTextKeepsOnlyTheFiveActingControlBytes) {
    const std::string bytes = "a\x1b[2J\r\n\a\b\t\x7f\x9b\xC9";
    auto text = [&](bool utf8) {
        return cp437::terminal_text(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), utf8);
    };
    EXPECT_EQ(text(true), "a←[2J\r\n\a\b\t⌂¢╔");  // 9Bh is the cent sign, never the one-byte CSI
    EXPECT_EQ(text(false), "a<[2J\r\n\a\b\t^c+");
}

}  // namespace
