// page_picture: draws a dumped 80x25 colour text page (4000 bytes: character and attribute
// per cell, as video memory holds it) as a PNG, 8x16 pixels a cell, the way the VGA shows
// it: each character's glyph taken by its code from a font laid out in code-page order
// (256 glyphs of 16 bytes, as the video BIOS holds it), in the 16 text-mode colours.
//
//   page_picture PAGE.BIN FONT.BIN OUT.png
//   page_picture --compare SCREENSHOT.png CURSOR.BIN PAGE.BIN FONT.BIN OUT.png
//
// With --compare the picture is also laid over a screenshot of the same page (DOSBox's,
// 640x400) and every cell that differs by a pixel is named, with exit status 1. CURSOR.BIN
// holds the CRT controller's registers 0Ah to 0Fh at that moment (cursor start and end
// line, display start, cursor address): the screenshot may have caught the blinking cursor
// on or off, so in its cell the cursor's lines may show either. The picture itself never
// shows the cursor. The same page and font always give the same bytes.
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int COLUMNS = 80, ROWS = 25, CELL_WIDTH = 8, CELL_HEIGHT = 16;
constexpr int WIDTH = COLUMNS * CELL_WIDTH, HEIGHT = ROWS * CELL_HEIGHT;
constexpr size_t PAGE_BYTES = COLUMNS * ROWS * 2;
constexpr size_t FONT_BYTES = 256 * CELL_HEIGHT;
constexpr size_t CURSOR_BYTES = 6;

// The VGA's text-mode palette.
constexpr uint8_t PALETTE[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

using Rgb = std::array<uint8_t, 3>;

std::optional<std::string> read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint8_t byte_at(const std::string& bytes, size_t at) { return static_cast<uint8_t>(bytes[at]); }

uint32_t big32(const std::string& b, size_t at) {
    return static_cast<uint32_t>(byte_at(b, at)) << 24 | byte_at(b, at + 1) << 16 | byte_at(b, at + 2) << 8 |
           byte_at(b, at + 3);
}

// The page in colour indices, one a pixel, row after row.
std::vector<uint8_t> draw(const std::string& page, const std::string& font) {
    std::vector<uint8_t> pixels(static_cast<size_t>(WIDTH) * HEIGHT);
    for (int row = 0; row < ROWS; ++row) {
        for (int column = 0; column < COLUMNS; ++column) {
            const size_t cell = (static_cast<size_t>(row) * COLUMNS + column) * 2;
            const uint8_t character = byte_at(page, cell), attribute = byte_at(page, cell + 1);
            // Bit 7 is the blink bit, as the VGA has it after a mode set: 8 backgrounds.
            const uint8_t foreground = attribute & 0x0F, background = (attribute >> 4) & 0x07;
            for (int y = 0; y < CELL_HEIGHT; ++y) {
                const uint8_t bits = byte_at(font, static_cast<size_t>(character) * CELL_HEIGHT + y);
                for (int x = 0; x < CELL_WIDTH; ++x)
                    pixels[static_cast<size_t>(row * CELL_HEIGHT + y) * WIDTH + column * CELL_WIDTH + x] =
                        (bits >> (7 - x)) & 1 ? foreground : background;
            }
        }
    }
    return pixels;
}

// ---- PNG out: 8-bit palette, one filter byte (none) per row ---------------------------------

void put32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift);
}

void chunk(std::string& png, const char* type, const std::string& data) {
    put32(png, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    put32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

std::string png_of(const std::vector<uint8_t>& pixels) {
    std::string raw;
    for (int y = 0; y < HEIGHT; ++y) {
        raw += '\0';
        raw.append(reinterpret_cast<const char*>(pixels.data()) + static_cast<size_t>(y) * WIDTH, WIDTH);
    }
    uLongf packed_size = compressBound(raw.size());
    std::string packed(packed_size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(raw.data()),
              raw.size(), Z_BEST_COMPRESSION);
    packed.resize(packed_size);

    std::string png = "\x89PNG\r\n\x1A\n";
    std::string header;
    put32(header, WIDTH);
    put32(header, HEIGHT);
    header += std::string("\x08\x03\x00\x00\x00", 5);  // 8 bits, palette, deflate, no filter choice, no interlace
    chunk(png, "IHDR", header);
    std::string palette;
    for (const auto& rgb : PALETTE) palette.append(reinterpret_cast<const char*>(rgb), 3);
    chunk(png, "PLTE", palette);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", "");
    return png;
}

// ---- PNG in: what DOSBox writes (8-bit palette or RGB, not interlaced) ----------------------

uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

bool read_png(const std::string& b, std::vector<Rgb>& pixels, int& width, int& height, std::string& error) {
    if (b.size() < 8 || b.compare(0, 8, "\x89PNG\r\n\x1A\n") != 0) {
        error = "is not a PNG file";
        return false;
    }
    int depth = 0, colour_type = -1, interlace = 0;
    std::vector<Rgb> palette;
    std::string packed;
    for (size_t at = 8; at + 8 <= b.size();) {
        const uint32_t length = big32(b, at);
        const std::string type = b.substr(at + 4, 4);
        if (at + 12 + length > b.size()) break;
        const std::string data = b.substr(at + 8, length);
        at += 12 + length;
        if (type == "IHDR" && length >= 13) {
            width = static_cast<int>(big32(data, 0));
            height = static_cast<int>(big32(data, 4));
            depth = byte_at(data, 8);
            colour_type = byte_at(data, 9);
            interlace = byte_at(data, 12);
        } else if (type == "PLTE") {
            for (size_t i = 0; i + 3 <= data.size(); i += 3) palette.push_back({byte_at(data, i), byte_at(data, i + 1), byte_at(data, i + 2)});
        } else if (type == "IDAT") {
            packed += data;
        }
    }
    const int channels = colour_type == 3 ? 1 : colour_type == 2 ? 3 : 0;
    if (depth != 8 || channels == 0 || interlace != 0 || width <= 0 || height <= 0 || width > 4096 || height > 4096) {
        error = "is not an 8-bit palette or RGB PNG without interlacing";
        return false;
    }
    const size_t stride = static_cast<size_t>(width) * channels;
    std::string raw((stride + 1) * height, '\0');
    uLongf raw_size = raw.size();
    if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &raw_size, reinterpret_cast<const Bytef*>(packed.data()),
                   packed.size()) != Z_OK ||
        raw_size != raw.size()) {
        error = "has damaged image data";
        return false;
    }
    std::vector<uint8_t> previous(stride, 0), line(stride);
    pixels.assign(static_cast<size_t>(width) * height, Rgb{});
    for (int y = 0; y < height; ++y) {
        const size_t start = static_cast<size_t>(y) * (stride + 1);
        const uint8_t filter = byte_at(raw, start);
        for (size_t x = 0; x < stride; ++x) {
            const int a = x >= static_cast<size_t>(channels) ? line[x - channels] : 0, up = previous[x],
                      c = x >= static_cast<size_t>(channels) ? previous[x - channels] : 0;
            const uint8_t v = byte_at(raw, start + 1 + x);
            line[x] = static_cast<uint8_t>(filter == 1   ? v + a
                                           : filter == 2 ? v + up
                                           : filter == 3 ? v + (a + up) / 2
                                           : filter == 4 ? v + paeth(a, up, c)
                                                         : v);
        }
        for (int x = 0; x < width; ++x) {
            Rgb& pixel = pixels[static_cast<size_t>(y) * width + x];
            if (channels == 3) {
                pixel = {line[x * 3], line[x * 3 + 1], line[x * 3 + 2]};
            } else if (line[x] < palette.size()) {
                pixel = palette[line[x]];
            } else {
                error = "has a pixel outside its palette";
                return false;
            }
        }
        previous = line;
    }
    return true;
}

// ---- The comparison ---------------------------------------------------------------------------

// Where the card draws the cursor, from CRT controller registers 0Ah to 0Fh.
struct Cursor {
    bool shown = false;
    int cell = -1, first_line = 0, last_line = 0;
};

Cursor cursor_of(const std::string& registers) {
    Cursor cursor;
    const uint8_t start = byte_at(registers, 0), end = byte_at(registers, 1);
    const int display_start = byte_at(registers, 2) << 8 | byte_at(registers, 3);
    const int address = byte_at(registers, 4) << 8 | byte_at(registers, 5);
    cursor.first_line = start & 0x1F;
    cursor.last_line = end & 0x1F;
    cursor.cell = address - display_start;
    cursor.shown = !(start & 0x20) && cursor.first_line <= cursor.last_line && cursor.first_line < CELL_HEIGHT &&
                   cursor.cell >= 0 && cursor.cell < COLUMNS * ROWS;
    return cursor;
}

// Names each cell whose pixels differ from the screenshot's; true when none does.
bool matches_screenshot(const std::vector<uint8_t>& picture, const std::string& page, const std::vector<Rgb>& shot,
                        const Cursor& cursor) {
    int cells_differing = 0;
    for (int cell = 0; cell < COLUMNS * ROWS; ++cell) {
        const int column = cell % COLUMNS, row = cell / COLUMNS;
        const uint8_t foreground = byte_at(page, static_cast<size_t>(cell) * 2 + 1) & 0x0F;
        int pixels_differing = 0;
        for (int y = 0; y < CELL_HEIGHT; ++y) {
            const bool cursor_line = cursor.shown && cell == cursor.cell && y >= cursor.first_line && y <= cursor.last_line;
            for (int x = 0; x < CELL_WIDTH; ++x) {
                const size_t at = static_cast<size_t>(row * CELL_HEIGHT + y) * WIDTH + column * CELL_WIDTH + x;
                const Rgb drawn = {PALETTE[picture[at]][0], PALETTE[picture[at]][1], PALETTE[picture[at]][2]};
                const Rgb as_cursor = {PALETTE[foreground][0], PALETTE[foreground][1], PALETTE[foreground][2]};
                if (shot[at] != drawn && !(cursor_line && shot[at] == as_cursor)) ++pixels_differing;
            }
        }
        if (pixels_differing == 0) continue;
        if (++cells_differing <= 20) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "column %d, row %d: character %02Xh in attribute %02Xh differs from the screenshot in %d pixels",
                          column, row, byte_at(page, static_cast<size_t>(cell) * 2),
                          byte_at(page, static_cast<size_t>(cell) * 2 + 1), pixels_differing);
            std::cerr << "page_picture: " << text << "\n";
        }
    }
    if (cells_differing > 20) std::cerr << "page_picture: ... " << cells_differing << " cells differ in all\n";
    return cells_differing == 0;
}

std::optional<std::string> read_sized(const char* path, size_t size, const char* what) {
    std::optional<std::string> bytes = read_whole(path);
    if (!bytes || bytes->size() != size) {
        std::cerr << "page_picture: " << path << " is not " << what << " of " << size << " bytes\n";
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    const bool compare = argc == 7 && std::strcmp(argv[1], "--compare") == 0;
    if (argc != 4 && !compare) {
        std::cerr << "Usage: page_picture PAGE.BIN FONT.BIN OUT.png\n"
                     "       page_picture --compare SCREENSHOT.png CURSOR.BIN PAGE.BIN FONT.BIN OUT.png\n";
        return 2;
    }
    char** files = compare ? argv + 4 : argv + 1;
    const std::optional<std::string> page = read_sized(files[0], PAGE_BYTES, "a dumped text page");
    const std::optional<std::string> font = read_sized(files[1], FONT_BYTES, "an 8x16 font (256 characters)");
    if (!page || !font) return 1;
    const std::vector<uint8_t> picture = draw(*page, *font);

    std::ofstream out(files[2], std::ios::binary);
    out << png_of(picture);
    if (!out.flush()) {
        std::cerr << "page_picture: cannot write " << files[2] << "\n";
        return 1;
    }
    if (!compare) return 0;

    const std::optional<std::string> cursor = read_sized(argv[3], CURSOR_BYTES, "the cursor's registers");
    const std::optional<std::string> shot_file = read_whole(argv[2]);
    if (!cursor) return 1;
    std::vector<Rgb> shot;
    int width = 0, height = 0;
    std::string error;
    if (!shot_file || !read_png(*shot_file, shot, width, height, error)) {
        std::cerr << "page_picture: " << argv[2] << " " << (shot_file ? error : "cannot be read") << "\n";
        return 1;
    }
    if (width != WIDTH || height != HEIGHT) {
        std::cerr << "page_picture: " << argv[2] << " is " << width << "x" << height << ", not " << WIDTH << "x"
                  << HEIGHT << " (8x16 cells)\n";
        return 1;
    }
    if (!matches_screenshot(picture, *page, shot, cursor_of(*cursor))) {
        std::cerr << "page_picture: " << files[2] << " is not what " << argv[2] << " shows\n";
        return 1;
    }
    return 0;
}
