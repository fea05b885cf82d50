// Keyboard, video and text pages of the fake machine: scripted keys, the BIOS calls
// recorded, the pages as text and attribute pictures.
#include "platform/fake/fake_machine.h"

namespace fake {

std::string hex_byte(unsigned value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

void record(std::string call) { machine.bios.push_back(std::move(call)); }

uint32_t cell_offset(uint8_t page, int column, int row) {
    return page * platform::TEXT_PAGE_BYTES + (row * platform::TEXT_COLUMNS + column) * 2;
}

void before_each_key(std::function<void()> action) { machine.before_key = std::move(action); }

int key_waits() { return machine.key_waits; }

void push_keys(std::initializer_list<uint16_t> keys) {
    machine.keys.insert(machine.keys.end(), keys.begin(), keys.end());
}

size_t keys_left() {
    return machine.keys.size() - machine.next_key;
}

// One line per row of the rectangle, each cell turned into text by `cell_text`.
template <typename CellText>
std::vector<std::string> picture(int left, int top, int width, int height, CellText cell_text) {
    std::vector<std::string> lines;
    for (int row = top; row < top + height; ++row) {
        std::string line;
        for (int column = left; column < left + width; ++column) line += cell_text(column, row);
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> text_picture(uint8_t page, int left, int top, int width, int height) {
    return picture(left, top, width, height, [page](int column, int row) {
        std::string glyph;
        cp437::append_utf8(glyph, cp437::TO_UNICODE[cell_character(page, column, row)]);
        return glyph;
    });
}

std::vector<std::string> attribute_picture(uint8_t page, int left, int top, int width, int height) {
    return picture(left, top, width, height,
                   [page](int column, int row) { return hex_byte(cell_attribute(page, column, row)); });
}

std::vector<std::string> page_text(uint8_t page) {
    return picture(0, 0, platform::TEXT_COLUMNS, platform::TEXT_ROWS,
                   [page](int column, int row) { return std::string(1, static_cast<char>(cell_character(page, column, row))); });
}

std::vector<std::string> page_text_utf8(uint8_t page) {
    return text_picture(page, 0, 0, platform::TEXT_COLUMNS, platform::TEXT_ROWS);
}

uint8_t cell_character(uint8_t page, int column, int row) {
    uint32_t at = cell_offset(page, column, row);
    return at < platform::TEXT_MEMORY_BYTES ? machine.text[at] : 0;
}

uint8_t cell_attribute(uint8_t page, int column, int row) {
    uint32_t at = cell_offset(page, column, row) + 1;
    return at < platform::TEXT_MEMORY_BYTES ? machine.text[at] : 0;
}

uint8_t video_mode() {
    return machine.mode;
}

uint8_t visible_page() {
    return machine.page;
}

bool way_out_shown() { return machine.way_out_shown; }

Cursor cursor(uint8_t page) {
    Cursor out{machine.cursor_start, machine.cursor_end, 0, 0};
    if (page < platform::TEXT_PAGE_COUNT) {
        out.row = machine.cursor_at[page][0];
        out.column = machine.cursor_at[page][1];
    }
    return out;
}

const std::vector<std::string>& bios_calls() {
    return machine.bios;
}

void clear_bios_calls() {
    machine.bios.clear();
}

}  // namespace fake

namespace platform {

using fake::Service;
using namespace fake;  // the machine's internals

void bios_set_video_mode(uint8_t mode) {
    record("set_video_mode " + std::to_string(mode));
    machine.mode = mode;
    for (size_t i = 0; i < machine.text.size(); i += 2) {  // a mode set blanks all pages
        machine.text[i] = ' ';
        machine.text[i + 1] = 0x07;
    }
    machine.page = 0;
    machine.cursor_start = 6;
    machine.cursor_end = 7;
    machine.cursor_at = {};
}

void bios_set_cursor_shape(uint8_t start_line, uint8_t end_line) {
    record("set_cursor_shape " + std::to_string(start_line) + " " + std::to_string(end_line));
    machine.cursor_start = start_line;
    machine.cursor_end = end_line;
}

void bios_set_cursor_position(uint8_t page, uint8_t row, uint8_t column) {
    record("set_cursor_position " + std::to_string(page) + " " + std::to_string(row) + " " + std::to_string(column));
    if (page < TEXT_PAGE_COUNT) machine.cursor_at[page] = {row, column};
}

void bios_select_page(uint8_t page) {
    record("select_page " + std::to_string(page));
    if (page < TEXT_PAGE_COUNT) machine.page = page;
}

void show_way_out(bool shown) { machine.way_out_shown = shown; }

uint16_t bios_read_key() {
    ++machine.key_waits;
    if (machine.before_key) machine.before_key();
    uint16_t key = 0x011B;
    if (machine.next_key < machine.keys.size()) {
        key = machine.keys[machine.next_key++];
    } else if (++machine.reads_past_script > KEY_READS_AFTER_SCRIPT) {
        throw ProgramExit{255};  // a loop that ignores Esc would never end otherwise
    } else if (machine.reads_past_script == 1) {
        ADD_FAILURE() << "fake: bios_read_key after the key script ran out (answering Esc)";
    }
    record("read_key " + hex_byte(key >> 8) + hex_byte(key));
    return key;
}

uint8_t text_peek(uint16_t offset) {
    return offset < TEXT_MEMORY_BYTES ? machine.text[offset] : 0;
}

void text_poke(uint16_t offset, uint8_t value) {
    if (offset < TEXT_MEMORY_BYTES) machine.text[offset] = value;
}

void text_copy(uint16_t target_offset, uint16_t source_offset, uint16_t cell_count) {
    uint32_t bytes = cell_count * 2u;
    uint32_t end = std::max<uint32_t>(target_offset, source_offset) + bytes;
    if (end > TEXT_MEMORY_BYTES) bytes -= std::min(bytes, end - TEXT_MEMORY_BYTES);  // cut at the end of the pages
    if (bytes) std::memmove(&machine.text[target_offset], &machine.text[source_offset], bytes);
}

void text_fill(uint16_t offset, uint8_t character, uint8_t attribute, uint16_t cell_count) {
    for (uint32_t at = offset, n = 0; n < cell_count && at + 1 < TEXT_MEMORY_BYTES; ++n, at += 2) {
        machine.text[at] = character;
        machine.text[at + 1] = attribute;
    }
}

}  // namespace platform
