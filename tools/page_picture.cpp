// page_picture: draws a dumped 80x25 colour text page (4000 bytes: character and attribute
// per cell, as video memory holds it) as a PNG, 8x16 pixels a cell, the way a VGA screen
// shows it: code page 437 glyphs from Linux console fonts (PSF, gzipped or not) and the
// 16 text-mode colours.
//
//   page_picture PAGE.BIN OUT.png FONT [FONT...]
//
// A glyph is taken from the first font that has it. A character on the page that no font
// can show is an error: a picture never shows a blank where the screen shows a glyph.
// The same page and fonts always give the same bytes.
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/cp437.h"

namespace {

constexpr int COLUMNS = 80, ROWS = 25, CELL_WIDTH = 8, CELL_HEIGHT = 16;
constexpr size_t PAGE_BYTES = COLUMNS * ROWS * 2;

// The VGA's text-mode palette.
constexpr uint8_t PALETTE[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// Console fonts often draw the pointers as the triangles that look the same.
const std::map<char32_t, char32_t> LOOK_ALIKE = {{0x25BA, 0x25B6}, {0x25C4, 0x25C0}};

using Glyph = std::array<uint8_t, CELL_HEIGHT>;

struct Font {
    std::string name;
    std::map<char32_t, Glyph> glyphs;
};

std::optional<std::string> read_whole(const std::string& path) {
    gzFile in = gzopen(path.c_str(), "rb");  // reads plain files as they are too
    if (in == nullptr) return std::nullopt;
    std::string bytes;
    char chunk[65536];
    for (int got; (got = gzread(in, chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<size_t>(got));
    gzclose(in);
    return bytes;
}

uint32_t little32(const std::string& b, size_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

// Decodes one UTF-8 character of a PSF2 table at `at`, moving past it.
char32_t next_utf8(const std::string& b, size_t& at) {
    uint8_t c = static_cast<uint8_t>(b[at++]);
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t value = extra == 0 ? c : c & (0x3F >> extra);
    for (int i = 0; i < extra && at < b.size(); ++i) value = value << 6 | (static_cast<uint8_t>(b[at++]) & 0x3F);
    return value;
}

// PSF1 (36 04) and PSF2 (72 B5 4A 86) fonts of 8x16 glyphs with a Unicode table; only a
// glyph's single code points are taken (sequences are for combined characters).
bool load_font(const std::string& path, Font& font, std::string& error) {
    std::optional<std::string> bytes = read_whole(path);
    if (!bytes) {
        error = "cannot read " + path;
        return false;
    }
    const std::string& b = *bytes;
    font.name = path;
    size_t count = 0, glyph_bytes = 0, start = 0, width = 8;
    bool psf2 = false;
    if (b.size() > 4 && static_cast<uint8_t>(b[0]) == 0x36 && static_cast<uint8_t>(b[1]) == 0x04) {
        uint8_t mode = static_cast<uint8_t>(b[2]);
        if (!(mode & 0x02)) {
            error = path + " has no Unicode table";
            return false;
        }
        count = mode & 0x01 ? 512 : 256;
        glyph_bytes = static_cast<uint8_t>(b[3]);
        start = 4;
    } else if (b.size() > 32 && b.compare(0, 4, "\x72\xB5\x4A\x86") == 0) {
        psf2 = true;
        if (!(little32(b, 12) & 1)) {
            error = path + " has no Unicode table";
            return false;
        }
        start = little32(b, 8);
        count = little32(b, 16);
        glyph_bytes = little32(b, 20);
        width = little32(b, 28);
        if (little32(b, 24) != CELL_HEIGHT) glyph_bytes = 0;
    } else {
        error = path + " is not a PSF console font";
        return false;
    }
    if (glyph_bytes != CELL_HEIGHT || width != CELL_WIDTH || start + count * glyph_bytes > b.size()) {
        error = path + " is not an 8x16 font";
        return false;
    }
    size_t at = start + count * glyph_bytes;
    for (size_t g = 0; g < count && at < b.size(); ++g) {
        Glyph glyph;
        std::memcpy(glyph.data(), b.data() + start + g * glyph_bytes, CELL_HEIGHT);
        bool in_sequence = false;
        while (at < b.size()) {
            char32_t code;
            if (psf2) {
                uint8_t c = static_cast<uint8_t>(b[at]);
                if (c == 0xFF) { ++at; break; }
                if (c == 0xFE) { ++at; in_sequence = true; continue; }
                code = next_utf8(b, at);
            } else {
                if (at + 1 >= b.size()) { at = b.size(); break; }
                code = static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8;
                at += 2;
                if (code == 0xFFFF) break;
                if (code == 0xFFFE) { in_sequence = true; continue; }
            }
            if (!in_sequence) font.glyphs.emplace(code, glyph);
        }
    }
    return true;
}

std::optional<Glyph> glyph_for(uint8_t character, const std::vector<Font>& fonts) {
    char32_t code = cp437::TO_UNICODE[character];
    for (const Font& font : fonts)
        if (auto found = font.glyphs.find(code); found != font.glyphs.end()) return found->second;
    if (auto alike = LOOK_ALIKE.find(code); alike != LOOK_ALIKE.end())
        for (const Font& font : fonts)
            if (auto found = font.glyphs.find(alike->second); found != font.glyphs.end()) return found->second;
    return std::nullopt;
}

void put32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift);
}

void chunk(std::string& png, const char* type, const std::string& data) {
    put32(png, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    put32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// An 8-bit palette PNG of the colour indices, one filter byte (none) per row.
std::string png_of(const std::vector<uint8_t>& pixels, int width, int height) {
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw += '\0';
        raw.append(reinterpret_cast<const char*>(pixels.data()) + static_cast<size_t>(y) * width, width);
    }
    uLongf packed_size = compressBound(raw.size());
    std::string packed(packed_size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(raw.data()),
              raw.size(), Z_BEST_COMPRESSION);
    packed.resize(packed_size);

    std::string png = "\x89PNG\r\n\x1A\n";
    std::string header;
    put32(header, static_cast<uint32_t>(width));
    put32(header, static_cast<uint32_t>(height));
    header += std::string("\x08\x03\x00\x00\x00", 5);  // 8 bits, palette, deflate, no filter choice, no interlace
    chunk(png, "IHDR", header);
    std::string palette;
    for (const auto& rgb : PALETTE) palette.append(reinterpret_cast<const char*>(rgb), 3);
    chunk(png, "PLTE", palette);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", "");
    return png;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "Usage: page_picture PAGE.BIN OUT.png FONT [FONT...]\n";
        return 2;
    }
    std::optional<std::string> page = read_whole(argv[1]);
    if (!page || page->size() != PAGE_BYTES) {
        std::cerr << "page_picture: " << argv[1] << " is not a dumped text page of " << PAGE_BYTES << " bytes\n";
        return 1;
    }
    std::vector<Font> fonts(static_cast<size_t>(argc - 3));
    for (int i = 3; i < argc; ++i) {
        std::string error;
        if (!load_font(argv[i], fonts[static_cast<size_t>(i - 3)], error)) {
            std::cerr << "page_picture: " << error << "\n";
            return 1;
        }
    }
    const int width = COLUMNS * CELL_WIDTH, height = ROWS * CELL_HEIGHT;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    for (int row = 0; row < ROWS; ++row) {
        for (int column = 0; column < COLUMNS; ++column) {
            size_t cell = (static_cast<size_t>(row) * COLUMNS + column) * 2;
            uint8_t character = static_cast<uint8_t>((*page)[cell]);
            uint8_t attribute = static_cast<uint8_t>((*page)[cell + 1]);
            std::optional<Glyph> glyph = glyph_for(character, fonts);
            if (!glyph) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "%02Xh", character);
                std::cerr << "page_picture: no font given has a glyph for character " << hex << " (column " << column
                          << ", row " << row << ")\n";
                return 1;
            }
            // Bit 7 is the blink bit, as the VGA has it after a mode set: 8 backgrounds.
            uint8_t foreground = attribute & 0x0F, background = (attribute >> 4) & 0x07;
            for (int y = 0; y < CELL_HEIGHT; ++y)
                for (int x = 0; x < CELL_WIDTH; ++x)
                    pixels[static_cast<size_t>(row * CELL_HEIGHT + y) * width + column * CELL_WIDTH + x] =
                        ((*glyph)[y] >> (7 - x)) & 1 ? foreground : background;
        }
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << png_of(pixels, width, height);
    if (!out.flush()) {
        std::cerr << "page_picture: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
