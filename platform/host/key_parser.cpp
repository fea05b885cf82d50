#include "platform/host/key_parser.h"

#include <string>

#include "platform/host/cp437.h"

namespace keys {
namespace {

using Kind = ParsedKey::Kind;

constexpr uint16_t ESC_KEY = 0x011B;
constexpr uint16_t ENTER_KEY = 0x1C0D;
constexpr uint16_t BACKSPACE_KEY = 0x0E08;
constexpr uint16_t ALT_BACKSPACE_KEY = 0x0E00;
constexpr uint16_t TAB_KEY = 0x0F09;
constexpr uint16_t SHIFT_TAB_KEY = 0x0F00;
constexpr uint16_t UP = 0x4800, DOWN = 0x5000, LEFT = 0x4B00, RIGHT = 0x4D00;
constexpr uint16_t HOME = 0x4700, END = 0x4F00, PAGE_UP = 0x4900, PAGE_DOWN = 0x5100;
constexpr uint16_t INSERT = 0x5200, DELETE = 0x5300;
constexpr uint16_t CTRL_UP = 0x8D00, CTRL_DOWN = 0x9100, CTRL_LEFT = 0x7300, CTRL_RIGHT = 0x7400;
constexpr int MODIFIER_CTRL = 5;  // xterm's "1;5": Ctrl
constexpr int DISK_CHANGE_FUNCTION_KEY = 4;

// Scan codes of the printable ASCII characters, 20h to 7Eh, on a US keyboard.
constexpr uint8_t SCAN_OF_PRINTABLE[95] = {
    //   !     "     #     $     %     &     '     (     )     *     +     ,     -     .     /
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,
    // 0   1     2     3     4     5     6     7     8     9     :     ;     <     =     >     ?
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,
    // @   A     B     C     D     E     F     G     H     I     J     K     L     M     N     O
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    // P   Q     R     S     T     U     V     W     X     Y     Z     [     \     ]     ^     _
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,
    // `   a     b     c     d     e     f     g     h     i     j     k     l     m     n     o
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    // p   q     r     s     t     u     v     w     x     y     z     {     |     }     ~
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,
};

ParsedKey key(uint16_t word, int unread = -1) { return {Kind::key, word, unread}; }
ParsedKey ignored() { return {Kind::ignored, 0, -1}; }

uint16_t printable(int c) { return static_cast<uint16_t>(SCAN_OF_PRINTABLE[c - 0x20] << 8 | c); }

// Control characters as the BIOS gives Ctrl with a key.
ParsedKey control(int c) {
    switch (c) {
        case 0x00: return key(0x0300);  // Ctrl-@ / Ctrl-Space
        case 0x08:
        case 0x7F: return key(BACKSPACE_KEY);
        case 0x09: return key(TAB_KEY);
        case 0x0A:
        case 0x0D: return key(ENTER_KEY);
        case 0x1C: return key(0x2B1C);
        case 0x1D: return key(0x1B1D);
        case 0x1E: return key(0x071E);
        case 0x1F: return key(0x0C1F);
        default: return key(static_cast<uint16_t>(SCAN_OF_PRINTABLE['a' + c - 1 - 0x20] << 8 | c));  // Ctrl-A..Z
    }
}

// Alt with a printable key: the scan code alone, or the Alt codes of the digit row.
ParsedKey alt(int c) {
    if (c >= '1' && c <= '9') return key(static_cast<uint16_t>((0x78 + c - '1') << 8));
    if (c == '0') return key(0x8100);
    if (c == '-') return key(0x8200);
    if (c == '=') return key(0x8300);
    return key(static_cast<uint16_t>(SCAN_OF_PRINTABLE[c - 0x20] << 8));
}

uint16_t function_key(int n) {  // F1..F12
    if (n <= 10) return static_cast<uint16_t>((0x3B + n - 1) << 8);
    return n == 11 ? 0x8500 : 0x8600;
}

// F4 alone or with Ctrl changes the disks: Ctrl-F4 as in DOSBox, F4 for the desktops that
// keep Ctrl-F4 for themselves. No screen of the programs reads a function key.
ParsedKey function_key_pressed(int n, int modifier) {
    if (n == DISK_CHANGE_FUNCTION_KEY && (modifier == 1 || modifier == MODIFIER_CTRL)) return {Kind::change_disk, 0, -1};
    return key(function_key(n));
}

uint16_t cursor_key(int final, int modifier) {
    bool ctrl = modifier == MODIFIER_CTRL;
    switch (final) {
        case 'A': return ctrl ? CTRL_UP : UP;
        case 'B': return ctrl ? CTRL_DOWN : DOWN;
        case 'C': return ctrl ? CTRL_RIGHT : RIGHT;
        case 'D': return ctrl ? CTRL_LEFT : LEFT;
        case 'H': return HOME;
        case 'F': return END;
        default: return 0;
    }
}

// "ESC [ n ~" and friends: the number of the key in the VT220 style.
int function_key_number(int n) {
    if (n >= 11 && n <= 15) return n - 10;
    if (n >= 17 && n <= 21) return n - 11;
    if (n == 23 || n == 24) return n - 12;
    return 0;
}

uint16_t tilde_key(int n) {
    switch (n) {
        case 1: case 7: return HOME;
        case 2: return INSERT;
        case 3: return DELETE;
        case 4: case 8: return END;
        case 5: return PAGE_UP;
        case 6: return PAGE_DOWN;
        default: return 0;
    }
}

// After "ESC [": parameters, then a final byte.
ParsedKey control_sequence(const std::function<int()>& next) {
    int params[2] = {0, 0};
    int count = 0;
    int c = next();
    if (c == '[') {  // the Linux console's F1..F5: ESC [ [ A..E
        c = next();
        if (c >= 'A' && c <= 'E') return function_key_pressed(c - 'A' + 1, 1);
        return ignored();
    }
    while (c >= 0x30 && c <= 0x3F) {
        if (c >= '0' && c <= '9') {
            if (count == 0) count = 1;
            if (count <= 2) params[count - 1] = params[count - 1] * 10 + (c - '0');
        } else if (c == ';') {
            if (count == 0) count = 1;
            ++count;
        }
        c = next();
    }
    if (c < 0x40 || c > 0x7E) return ignored();  // cut short
    int modifier = count >= 2 ? params[1] : 1;
    if (c == '~' || c == '^') {  // '^': rxvt's Ctrl variant
        if (c == '^') modifier = MODIFIER_CTRL;
        int n = function_key_number(params[0]);
        if (n) return function_key_pressed(n, modifier);
        uint16_t word = tilde_key(params[0]);
        return word ? key(word) : ignored();
    }
    if (c >= 'P' && c <= 'S') return function_key_pressed(c - 'P' + 1, modifier);  // xterm's ESC [ 1 ; 5 S
    if (c == 'Z') return key(SHIFT_TAB_KEY);
    uint16_t word = cursor_key(c, modifier);
    return word ? key(word) : ignored();
}

// After "ESC O": the application-mode cursor and function keys.
ParsedKey single_shift(const std::function<int()>& next) {
    int c = next();
    if (c >= 'P' && c <= 'S') return function_key_pressed(c - 'P' + 1, 1);
    if (c == 'M') return key(ENTER_KEY);
    uint16_t word = cursor_key(c, 1);
    return word ? key(word) : ignored();
}

// A UTF-8 character typed: its code-page byte, when the code page has it.
ParsedKey utf8(int first, const std::function<int()>& next) {
    int length = (first & 0xE0) == 0xC0 ? 2 : (first & 0xF0) == 0xE0 ? 3 : (first & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0) return ignored();
    char32_t code = static_cast<char32_t>(first & (0x7F >> length));
    for (int i = 1; i < length; ++i) {
        int c = next();
        if (c < 0 || (c & 0xC0) != 0x80) return {Kind::ignored, 0, c};
        code = code << 6 | static_cast<char32_t>(c & 0x3F);
    }
    int byte = cp437::from_unicode(code);
    return byte > 0 ? key(static_cast<uint16_t>(byte)) : ignored();
}

// Esc and a byte that came with it: the terminal's way of sending Alt with that key. The
// keyboard service the programs use has Alt words for the printable keys and Backspace
// only; Alt with Enter, Tab or a Ctrl key is one key without a word, and is dropped.
ParsedKey escape_and(int c, const std::function<int()>& next) {
    if (c == '[') return control_sequence(next);
    if (c == 'O') return single_shift(next);
    if (c >= 0x20 && c <= 0x7E) return alt(c);
    if (c == 0x7F || c == 0x08) return key(ALT_BACKSPACE_KEY);
    if (c == 0x1B) {
        // Two Escs at once: Alt with a cursor or function key (ESC ESC [ A), a word the
        // keyboard service does not have; or Esc pressed twice faster than the terminal
        // parts them (key repeat), which is one Esc.
        int d = next();
        if (d == '[' || d == 'O') {
            escape_and(d, next);
            return ignored();
        }
        return key(ESC_KEY, d);
    }
    if (c >= 0x80) {  // Alt with a typed non-ASCII character: its bytes go with it
        ParsedKey character = utf8(c, next);
        return {Kind::ignored, 0, character.unread};
    }
    return ignored();
}

}  // namespace

ParsedKey parse_key(int first, const std::function<int()>& next) {
    if (first == 0x1B) {
        int c = next();
        if (c < 0) return key(ESC_KEY);
        return escape_and(c, next);
    }
    if (first < 0x20 || first == 0x7F) return control(first);
    if (first < 0x7F) return key(printable(first));
    if (first <= 0xFF) return utf8(first, next);
    return ignored();
}

}  // namespace keys
