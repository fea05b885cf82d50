// Code page 437 as Unicode, and the UTF-8 form of a code point. Host-only: the terminal
// screen draws with it, the fake platform's page pictures use it, and the key parser maps
// typed non-ASCII characters back to code-page bytes with it.
#pragma once

#include <cstdint>
#include <string>

namespace cp437 {

// Laid out 16 a row like the code-page chart. The control range 00h-1Fh and 7Fh are the
// glyphs the display adapter shows for those bytes in text mode; 00h shows as a blank.
inline constexpr char32_t TO_UNICODE[256] = {
    //  0       1       2       3       4       5       6       7       8       9       A       B       C       D       E       F
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 0
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 1
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 2
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 3
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 4
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 5
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 6
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 7
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 8
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 9
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F
};

// The code-page byte showing `code_point`, or -1 when the code page has none. The blank
// at 00h is never answered (20h is).
constexpr int from_unicode(char32_t code_point) {
    for (int byte = 1; byte < 256; ++byte)
        if (TO_UNICODE[byte] == code_point) return byte;
    return -1;
}

inline void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Code-page bytes as UTF-8 text.
inline std::string to_utf8(const std::string& bytes) {
    std::string out;
    for (unsigned char b : bytes) append_utf8(out, TO_UNICODE[b]);
    return out;
}

}  // namespace cp437

namespace cp437 {

// How a byte is shown where the terminal cannot draw the code page's glyphs (a locale that
// is not UTF-8): `line_drawing` is the letter of the VT100 line-drawing set to draw it with
// (curses' alternate character set), 0 for none; `ascii` is a plain character that reads
// the same, for text that cannot switch character sets. Double lines become single ones.
struct StandIn {
    char line_drawing;
    char ascii;
};

constexpr StandIn stand_in(uint8_t byte) {
    if (byte >= 0x20 && byte < 0x7F) return {0, static_cast<char>(byte)};
    // Box drawing, B3h-DAh, by shape: the VT100 letters of the corners, tees and lines.
    constexpr char BOX[] = "xuuukkux" "kjjjk" "mvwtqnttmlvwtqnv" "vwwmmllnnjl";
    if (byte >= 0xB3 && byte <= 0xDA) {
        char line = BOX[byte - 0xB3];
        return {line, line == 'x' ? '|' : line == 'q' ? '-' : '+'};
    }
    switch (byte) {
        case 0x00: case 0xFF: return {0, ' '};
        case 0x04: return {'`', '*'};               // diamond
        case 0x07: case 0xF9: return {'~', 'o'};    // bullet
        case 0x10: case 0x1A: return {'+', '>'};    // right arrow, triangle
        case 0x11: case 0x1B: return {',', '<'};
        case 0x18: case 0x1E: return {'-', '^'};
        case 0x19: case 0x1F: return {'.', 'v'};
        case 0x12: case 0x17: return {0, '|'};
        case 0x13: return {0, '!'};
        case 0x14: return {0, 'P'};
        case 0x15: return {0, 'S'};
        case 0x16: case 0x1D: return {0, '-'};
        case 0x1C: return {0, 'L'};
        case 0x7F: return {0, '^'};
        case 0xB0: case 0xB1: case 0xB2: return {'a', '#'};  // shades: the checker board
        case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: case 0xFE: return {'0', '#'};  // blocks
        case 0xFB: return {'`', '*'};               // the check mark: a diamond marks the choice
        case 0xF8: return {'f', 'o'};               // degree
        case 0xF1: return {'g', '+'};               // plus-minus
        case 0xF2: return {'z', '>'};
        case 0xF3: return {'y', '<'};
        case 0xE3: return {'{', 'p'};               // pi
        case 0x9C: return {'}', 'L'};               // pound sign
        case 0xFA: return {0, '.'};
        case 0xF0: return {0, '='};
        case 0xF6: return {0, '/'};
        case 0xF7: return {0, '~'};
        case 0xA8: return {0, '?'};
        case 0xAD: return {0, '!'};
        case 0xAE: return {0, '<'};
        case 0xAF: return {0, '>'};
        case 0xA9: case 0xAA: return {0, '-'};
        default: break;
    }
    // Letters with accents, the Greek letters and the rest: the nearest plain letter.
    constexpr char LETTERS_80[] = "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao";  // 80h-A7h
    if (byte >= 0x80 && byte <= 0xA7) return {0, LETTERS_80[byte - 0x80]};
    constexpr char LETTERS_E0[] = "aBGpSsutFOOd8fen";  // E0h-EFh
    if (byte >= 0xE0 && byte <= 0xEF) return {0, LETTERS_E0[byte - 0xE0]};
    if (byte == 0xFC) return {0, 'n'};
    if (byte == 0xFD) return {0, '2'};
    return {0, '*'};  // the other pictures of the control range and the rest
}

}  // namespace cp437

namespace cp437 {

// Console output for a terminal, as the display adapter shows the same bytes: carriage
// return, line feed, bell, backspace and tab act; every other byte is its glyph, in UTF-8
// or, for a terminal that cannot show it, its plain stand-in. No byte reaches the terminal
// as a control character, so no text can move, clear or recolour it.
inline std::string terminal_text(const uint8_t* bytes, size_t count, bool utf8) {
    std::string out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        if (b == '\r' || b == '\n' || b == 7 || b == 8 || b == '\t' || (b >= 0x20 && b < 0x7F)) {
            out += static_cast<char>(b);
        } else if (utf8) {
            append_utf8(out, TO_UNICODE[b]);
        } else {
            out += stand_in(b).ascii;
        }
    }
    return out;
}

}  // namespace cp437
