// Format notes.
//
// Flag bit 1 selects the 8 KB dictionary (7 plain low distance bits, else 6); flag bit 2
// announces a literal table (shortest match 3, else 2 with plain 8-bit literals). The
// descriptions follow one another: literal (when present), length, distance.
//
// Each symbol opens with one bit: 1 for a literal, 0 for a match, read as the low
// distance bits, the coded high distance bits, the coded length and, for length symbol
// 63, one more byte. A match copies from distance + 1 bytes back, so distance 0 repeats
// the last byte; a copy may overlap what it produces, and positions before the member's
// first byte give 0. The input and the size are checked only before each symbol, so a
// symbol read partly past the end is still carried out.
//
// A symbol that no table entry matches comes back as -1 and is used as it is: a
// literal 255, a length one short of the shortest, or a distance that reaches ahead of
// the output, whose copy gives zeros (copy_earlier_output), whatever the window held
// there. Valid data never gives one.
#include "unspool/explode.h"

#include "platform/runtime.h"
#include "unspool/chunk_run.h"
#include "unspool/entry_header.h"
#include "unspool/explode_run.h"
#include "unspool/streams.h"

namespace unspool {

ShannonFanoTable literal_table;
ShannonFanoTable length_table;
ShannonFanoTable distance_table;

namespace exploding {
ExplodeSettings settings;
}  // namespace exploding

using namespace exploding;

namespace {

constexpr int16_t LITERAL_SYMBOLS = 256;
constexpr int16_t LENGTH_SYMBOLS = 64;
constexpr int16_t DISTANCE_SYMBOLS = 64;

void read_explode_tables() {
    const uint16_t flags = entry_header.flags;
    settings.low_distance_bits = (flags & FLAG_8K_DICTIONARY) ? 7 : 6;
    settings.literal_tree = (flags & FLAG_LITERAL_TREE) != 0;
    settings.min_match_length = settings.literal_tree ? 3 : 2;
    if (settings.literal_tree) build_sf_table(literal_table, LITERAL_SYMBOLS);
    build_sf_table(length_table, LENGTH_SYMBOLS, length_form(settings.min_match_length));
    build_sf_table(distance_table, DISTANCE_SYMBOLS, distance_form(settings.low_distance_bits));
}

uint16_t literal() {
    return settings.literal_tree ? static_cast<uint16_t>(decode_sf_symbol(literal_table)) : read_bits(8);
}

// The parts of a match, in the order the stream gives them.
int16_t match_distance(uint16_t low) {
    const uint16_t high = static_cast<uint16_t>(decode_sf_symbol(distance_table));
    return static_cast<int16_t>(static_cast<uint16_t>(high << settings.low_distance_bits) | low);
}

uint16_t match_length() {
    const int16_t length_symbol = decode_sf_symbol(length_table);
    const uint16_t length = static_cast<uint16_t>(length_symbol + settings.min_match_length);
    return length_symbol == LONG_LENGTH_SYMBOL ? static_cast<uint16_t>(length + read_bits(8)) : length;
}

void copy_match_bytes(int16_t distance, uint16_t length) {
    if (distance >= 0) {
        copy_back(static_cast<uint16_t>(distance + 1), length);
    } else {
        copy_earlier_output(output_window.bytes_out - distance - 1, length);
    }
}

void copy_match() {
    const uint16_t low = read_bits(settings.low_distance_bits);
    const int16_t distance = match_distance(low);
    copy_match_bytes(distance, match_length());
}

// The rest of a symbol that a run stopped inside.
void finish_symbol(const HandedBack& handed_back) {
    const int16_t distance = static_cast<int16_t>(handed_back.low_or_back - 1);
    switch (handed_back.stage) {
    case RUN_LITERAL:
        put_byte(static_cast<uint8_t>(literal()));
        break;
    case RUN_DISTANCE:
        copy_match_bytes(match_distance(handed_back.low_or_back), match_length());
        break;
    case RUN_LENGTH:
        copy_match_bytes(distance, match_length());
        break;
    case RUN_COPY:
        copy_match_bytes(distance, handed_back.length);
        break;
    case RUN_EXTRA:
        copy_match_bytes(distance, static_cast<uint16_t>(handed_back.length + read_bits(8)));
        break;
    default:
        break;
    }
}

}  // namespace

void clear_sf_tables() {
    memset(&literal_table, 0, sizeof literal_table);
    memset(&length_table, 0, sizeof length_table);
    memset(&distance_table, 0, sizeof distance_table);
}

void explode() {
    read_explode_tables();
    if (chunk_runs_enabled) note_explode_tables_built();
    for (;;) {
        if (byte_source.input_exhausted) return;
        if (output_window.bytes_out >= entry_header.uncompressed_size) return;
        HandedBack handed_back{RUN_ENDED, 0, 0};
        if (byte_source.buffered >= EXPLODE_RUN_ROOM && chunk_runs_enabled && explode_run(handed_back)) {
            finish_symbol(handed_back);
            continue;
        }
        if (read_bits(1) == 1) {
            put_byte(static_cast<uint8_t>(literal()));
        } else {
            copy_match();
        }
    }
}

}  // namespace unspool
