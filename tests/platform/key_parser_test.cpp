// Terminal byte strings and the BIOS key words they must become.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/key_parser.h"

namespace {

constexpr uint16_t CHANGE_DISK = 0xFFFF;  // stands for the Ctrl-F4 result in the table

// Parses the whole string; the end of the string is a pause of the terminal.
std::vector<uint16_t> keys_of(const std::string& bytes) {
    std::vector<uint16_t> out;
    size_t at = 0;
    int pending = -1;
    auto next = [&]() -> int { return at < bytes.size() ? static_cast<unsigned char>(bytes[at++]) : -1; };
    while (pending >= 0 || at < bytes.size()) {
        int first = pending >= 0 ? pending : next();
        pending = -1;
        keys::ParsedKey parsed = keys::parse_key(first, next);
        pending = parsed.unread;
        if (parsed.kind == keys::ParsedKey::Kind::key) out.push_back(parsed.word);
        if (parsed.kind == keys::ParsedKey::Kind::change_disk) out.push_back(CHANGE_DISK);
    }
    return out;
}

struct KeyCase {
    const char* what;
    std::string bytes;
    std::vector<uint16_t> words;
};

const KeyCase CASES[] = {
    {"letters and digits", "aZ1 ", {0x1E61, 0x2C5A, 0x0231, 0x3920}},
    {"shifted punctuation", "!?_~", {0x0221, 0x353F, 0x0C5F, 0x297E}},
    {"Enter as CR or LF", "\r\n", {0x1C0D, 0x1C0D}},
    {"Backspace as DEL or BS", "\x7f\x08", {0x0E08, 0x0E08}},
    {"Tab and Ctrl letters", "\t\x01\x1a", {0x0F09, 0x1E01, 0x2C1A}},
    {"lone Esc", "\x1b", {0x011B}},
    {"Esc pressed twice at once is one Esc", "\x1b\x1b", {0x011B}},
    {"Esc after Esc at once, then a key", "\x1b\x1b" "a", {0x011B, 0x1E61}},
    {"arrows, normal mode", "\x1b[A\x1b[B\x1b[D\x1b[C", {0x4800, 0x5000, 0x4B00, 0x4D00}},
    {"arrows, application mode", "\x1bOA\x1bOB", {0x4800, 0x5000}},
    {"Ctrl arrows", "\x1b[1;5A\x1b[1;5D", {0x8D00, 0x7300}},
    {"Shift arrows are arrows", "\x1b[1;2B", {0x5000}},
    {"Home End Insert Delete", "\x1b[H\x1b[F\x1b[2~\x1b[3~\x1b[1~\x1b[4~", {0x4700, 0x4F00, 0x5200, 0x5300, 0x4700, 0x4F00}},
    {"Page Up and Down", "\x1b[5~\x1b[6~", {0x4900, 0x5100}},
    {"F1 to F3, two forms", "\x1bOP\x1bOR\x1b[11~\x1b[13~", {0x3B00, 0x3D00, 0x3B00, 0x3D00}},
    {"F4 changes disks too, every form", "\x1bOS\x1b[14~\x1b[[D", {CHANGE_DISK, CHANGE_DISK, CHANGE_DISK}},
    {"Shift-F4 and Alt-F4 are F4", "\x1b[1;2S\x1b[14;3~", {0x3E00, 0x3E00}},
    {"F5 to F12", "\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~", {0x3F00, 0x4000, 0x4400, 0x8500, 0x8600}},
    {"Linux console F1", "\x1b[[A", {0x3B00}},
    {"Ctrl-F4 changes disks (xterm)", "\x1b[1;5S", {CHANGE_DISK}},
    {"Ctrl-F4 changes disks (VT220 style)", "\x1b[14;5~", {CHANGE_DISK}},
    {"Ctrl-F4 changes disks (rxvt)", "\x1b[14^", {CHANGE_DISK}},
    {"Alt letter and digit", "\x1bx\x1b" "1", {0x2D00, 0x7800}},
    // Esc with a byte at once is one key (Alt with that key), never Esc and then the key.
    {"Alt-Enter has no word and is dropped", "\x1b\r\x1b\n" "a", {0x1E61}},
    {"Alt-Backspace, DEL or BS", "\x1b\x7f\x1b\x08", {0x0E00, 0x0E00}},
    {"Alt-Tab and Alt-Ctrl letter are dropped", "\x1b\t\x1b\x01" "a", {0x1E61}},
    {"Alt with a cursor key, meta form, is dropped whole", "\x1b\x1b[A\x1b\x1bOB" "a", {0x1E61}},
    {"Alt with a non-ASCII character is dropped whole", "\x1b\xc3\xa4" "a", {0x1E61}},
    {"keypad Enter", "\x1bOM", {0x1C0D}},
    {"unknown sequence is dropped", "\x1b[99~a", {0x1E61}},
    {"sequence cut short is dropped", "\x1b[1;", {}},
    {"UTF-8 in code page 437", "\xc3\xa4\xc2\xa3", {0x0084, 0x009C}},
    {"UTF-8 outside the code page", "\xe2\x82\xac" "a", {0x1E61}},
    {"broken UTF-8 keeps the next key", "\xc3" "a", {0x1E61}},
    {"Shift-Tab", "\x1b[Z", {0x0F00}},
};

TEST(KeyParser, TerminalBytesBecomeBiosKeyWords) {
    for (const KeyCase& c : CASES) EXPECT_EQ(keys_of(c.bytes), c.words) << c.what;
}

}  // namespace
