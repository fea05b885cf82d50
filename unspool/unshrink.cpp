// Format notes.
//
// Codes start 9 bits wide. Code 256 is a control code; the sub-code after it, read at
// the same width, is 1 (widen by one bit) or 2 (partial clear: free every leaf entry);
// any other sub-code is consumed without effect. Every code that is not in the
// dictionary, not only the next one to be defined, is the KwKwK case: the previous
// string plus its own first byte. The first code is taken as a literal whatever its
// value. New entries go to the lowest free code, so entries freed by a partial clear are
// reused lowest first.
//
// The member ends where its declared size is reached, mid-string if need be: a damaged
// or hostile stream could otherwise go on producing for as long as its codes last.
//
// Damaged data can widen codes past 13 bits, link an entry to a free entry (a partial
// clear that frees a parent, or an entry defined from a code that was just freed), or
// make prefix links that loop. Valid data never does; such a member simply ends here,
// with the bytes produced so far.
#include "unspool/unshrink.h"

#include "platform/far_table.h"
#include "unspool/entry_header.h"
#include "unspool/streams.h"

namespace unspool {

namespace {

constexpr uint16_t TABLE_SIZE = 8193;       // codes 0 to 8192
constexpr uint16_t TABLE_LIMIT = 8192;      // no entry is placed at or above it
constexpr uint16_t FREE_CODE = 0xFFFF;      // prefix of an entry not in use
constexpr uint16_t DANGLED = 0x7FFF;        // an entry a partial clear found free and extended
constexpr uint16_t CONTROL_CODE = 256;
constexpr uint16_t FIRST_ENTRY = 257;
constexpr uint16_t SUB_CODE_WIDEN = 1;
constexpr uint16_t SUB_CODE_PARTIAL_CLEAR = 2;
constexpr uint16_t FIRST_CODE_WIDTH = 9;
constexpr uint16_t LAST_CODE_WIDTH = 13;
// The longest string a member may produce at once: a chain through the whole table and
// the one byte of an undefined code. Valid data stays far below it; a longer chain loops.
constexpr uint16_t STRING_LIMIT = 8193;

static_assert((1u << LAST_CODE_WIDTH) <= TABLE_SIZE, "every 13-bit code indexes the table");

// The dictionary: for each code, the code of the string it extends and its last byte.
FAR_TABLE FarTable<uint16_t, TABLE_SIZE> shrink_prefix;
FAR_TABLE FarTable<uint8_t, TABLE_SIZE> shrink_suffix;
// Entries a partial clear has found extended; all 0 outside partial_clear.
FAR_TABLE FarTable<uint8_t, TABLE_SIZE> extended;

struct ShrinkState {
    uint16_t code_width;      // bits per code
    uint16_t next_free;       // where the next entry goes; TABLE_LIMIT when full
    uint16_t previous_code;   // the code decoded last (control pairs do not change it)
    uint8_t previous_first;   // the first byte of that string
};
ShrinkState state;

void advance_next_free() {
    uint16_t code = state.next_free;
    while (code < TABLE_LIMIT && shrink_prefix.get(code) != FREE_CODE) ++code;
    state.next_free = code;
}

// Frees every entry below next_free that no entry below next_free extends. An entry that
// is free but extended (a link that dangles) becomes DANGLED: no longer free, and naming
// no parent.
void partial_clear() {
    const uint16_t end = state.next_free;
    // Which entries of the range are extended by one of the range.
    for (uint16_t code = FIRST_ENTRY; code < end; ++code) {
        const uint16_t parent = shrink_prefix.get(code);
        if (parent < FIRST_ENTRY || parent > TABLE_LIMIT) continue;  // a root, free, or DANGLED
        if (parent < end) {
            extended.set(parent, 1);
        } else if (shrink_prefix.get(parent) == FREE_CODE) {
            shrink_prefix.set(parent, DANGLED);
        }
    }
    uint16_t lowest_free = end;
    for (uint16_t code = FIRST_ENTRY; code < end; ++code) {
        if (extended.get(code)) {
            extended.set(code, 0);
            if (shrink_prefix.get(code) == FREE_CODE) shrink_prefix.set(code, DANGLED);
        } else {
            shrink_prefix.set(code, FREE_CODE);
            if (lowest_free == end) lowest_free = code;
        }
    }
    state.next_free = lowest_free;
    advance_next_free();
}

void start_dictionary() {
    state.code_width = FIRST_CODE_WIDTH;
    state.next_free = FIRST_ENTRY;
    shrink_prefix.fill(FREE_CODE);
    for (uint16_t code = 0; code < 256; ++code) {
        shrink_prefix.set(code, 0);
        shrink_suffix.set(code, static_cast<uint8_t>(code));
    }
}

// Where a string is rebuilt, last byte first from the end, before it goes to the window
// in one move.
uint8_t string_room[STRING_LIMIT];

// Rebuilds the string of `code` (its links followed down to a literal root) so that it
// ends just before `end`, and gives its start. Nothing when the links lead out of the
// dictionary or the chain does not fit in string_room (it loops).
uint8_t* rebuild_string(uint16_t code, uint8_t* end) {
    uint8_t* at = end;
    // One test for "an entry of the dictionary": from FIRST_ENTRY to TABLE_LIMIT.
    while (static_cast<uint16_t>(code - FIRST_ENTRY) <= TABLE_LIMIT - FIRST_ENTRY) {
        if (at == string_room) return nullptr;
        *--at = shrink_suffix.get(code);
        code = shrink_prefix.get(code);
    }
    if (code > TABLE_LIMIT) return nullptr;  // a free entry, or one DANGLED
    if (at == string_room) return nullptr;
    *--at = shrink_suffix.get(code);
    return at;
}

void add_entry(uint8_t first_byte) {
    if (state.next_free >= TABLE_LIMIT) return;
    shrink_prefix.set(state.next_free, state.previous_code);
    shrink_suffix.set(state.next_free, first_byte);
    advance_next_free();
}

}  // namespace

void unshrink() {
    const int32_t declared = entry_header.uncompressed_size;
    start_dictionary();
    if (declared <= 0) return;
    const uint16_t first_code = read_bits(FIRST_CODE_WIDTH);
    if (byte_source.input_exhausted) return;
    put_byte(static_cast<uint8_t>(first_code));
    state.previous_code = first_code;
    state.previous_first = static_cast<uint8_t>(first_code);

    for (;;) {
        if (byte_source.input_exhausted) return;
        const int32_t left = declared - output_window.bytes_out;
        if (left <= 0) return;
        uint16_t code = read_bits(state.code_width);
        if (byte_source.input_exhausted) return;
        while (code == CONTROL_CODE) {
            const uint16_t sub_code = read_bits(state.code_width);
            if (sub_code == SUB_CODE_WIDEN) {
                if (state.code_width == LAST_CODE_WIDTH) return;
                ++state.code_width;
            } else if (sub_code == SUB_CODE_PARTIAL_CLEAR) {
                partial_clear();
            }
            code = read_bits(state.code_width);
            if (byte_source.input_exhausted) return;
        }

        const uint16_t incoming = code;
        // Not in the dictionary yet: the previous string and its own first byte.
        uint8_t* end = string_room + STRING_LIMIT;
        if (shrink_prefix.get(code) == FREE_CODE) {
            *--end = state.previous_first;
            code = state.previous_code;
        }
        const uint8_t* string = rebuild_string(code, end);
        if (string == nullptr) return;
        const uint8_t first_byte = *string;
        const uint16_t length = static_cast<uint16_t>(string_room + STRING_LIMIT - string);
        put_bytes(string, left < length ? static_cast<uint16_t>(left) : length);
        add_entry(first_byte);
        state.previous_code = incoming;
        state.previous_first = first_byte;
    }
}

}  // namespace unspool
