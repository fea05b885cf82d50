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
#include "unspool/chunk_run.h"
#include "unspool/entry_header.h"
#include "unspool/streams.h"
#include "unspool/unshrink_run.h"

namespace unspool {

namespace shrinking {
FAR_TABLE FarTable<uint16_t, TABLE_SIZE> shrink_prefix;
FAR_TABLE FarTable<uint8_t, TABLE_SIZE> shrink_suffix;
FAR_TABLE FarTable<uint8_t, TABLE_SIZE> string_length;
ShrinkState state;
uint8_t string_room[STRING_LIMIT];
}  // namespace shrinking

using namespace shrinking;

namespace {

constexpr uint16_t SUB_CODE_WIDEN = 1;
constexpr uint16_t SUB_CODE_PARTIAL_CLEAR = 2;

// Only the roots' strings are known.
void forget_lengths() {
    string_length.fill(0);
    for (uint16_t code = 0; code < ROOT_COUNT; ++code) string_length.set(code, 1);
}

// next_free := the first entry from `code` along the links that is free (DANGLED
// entries are passed over).
void settle_next_free(uint16_t code) {
    for (uint16_t prefix = shrink_prefix.get(code); is_dangled(prefix); prefix = shrink_prefix.get(code))
        code = prefix & LINK_MASK;
    state.next_free = code;
}

// True when an entry at or above `end` is in use.
bool in_use_from(uint16_t end) {
    for (uint16_t code = end; code < state.in_use_end; ++code)
        if (shrink_prefix.get(code) < TABLE_LIMIT) return true;
    return false;
}

// The two passes of partial_clear (unshrink_run.h, clear_leaves_fast), as the method
// gives them: mark each entry that one of the range extends, in string_length (a root
// too: its mark is cleared afterwards), and make DANGLED a free entry at or above the
// range that one of the range extends; then free, from the top down, each entry of the
// range that is not marked, linked to the one freed above it. Gives the lowest freed.
uint16_t clear_leaves(uint16_t end) {
    for (uint16_t code = FIRST_ENTRY; code < end; ++code) {
        const uint16_t parent = shrink_prefix.get(code);
        if (parent < end) {
            string_length.set(parent, static_cast<uint8_t>(string_length.get(parent) | EXTENDED_MARK));
        } else if (parent <= TABLE_LIMIT) {
            if (const uint16_t above = shrink_prefix.get(parent); is_free(above))
                shrink_prefix.set(parent, static_cast<uint16_t>(above ^ (FREE_MARK | DANGLED_MARK)));
        }
    }
    uint16_t lowest_free = end;
    for (uint16_t code = end - 1; code >= FIRST_ENTRY; --code) {
        const uint8_t length = string_length.get(code);
        if (length & EXTENDED_MARK) {
            string_length.set(code, static_cast<uint8_t>(length & ~EXTENDED_MARK));
        } else {
            shrink_prefix.set(code, static_cast<uint16_t>(FREE_MARK | lowest_free));
            string_length.set(code, 0);
            lowest_free = code;
        }
    }
    for (uint16_t code = 0; code < FIRST_ENTRY; ++code)
        string_length.set(code, static_cast<uint8_t>(string_length.get(code) & ~EXTENDED_MARK));
    return lowest_free;
}

// Frees every entry below next_free that no entry below next_free extends. An entry that
// is free but extended (a link that dangles) becomes DANGLED: no longer free, and naming
// no parent. The range holds no free entry (next_free is the lowest), so every entry of
// it either is freed or stays as it was.
//
// A kept entry keeps its parent, so the strings of the range stay whole, unless an entry
// in use at or above next_free, which the clear does not look at, lies on the way: then
// no length is known any more.
void partial_clear() {
    const uint16_t end = state.next_free;
    if (end <= FIRST_ENTRY) return;  // nothing to examine, and next_free stays
    const bool above_in_use = in_use_from(end);
    uint16_t lowest_free;
    if (!chunk_runs_enabled || !clear_leaves_fast(end, lowest_free)) lowest_free = clear_leaves(end);
    if (above_in_use) {
        forget_lengths();
    } else {
        state.in_use_end = end;
    }
    settle_next_free(lowest_free);
}

void start_dictionary() {
    state.code_width = FIRST_CODE_WIDTH;
    state.next_free = FIRST_ENTRY;
    state.in_use_end = FIRST_ENTRY;
    for (uint16_t code = FIRST_ENTRY; code < TABLE_LIMIT; ++code) shrink_prefix.set(code, FREE_MARK | (code + 1));
    shrink_prefix.set(TABLE_LIMIT, FREE_MARK | TABLE_LIMIT);
    shrink_prefix.set(CONTROL_CODE, FREE_MARK | LINK_MASK);
    string_length.fill(0);
    for (uint16_t code = 0; code < ROOT_COUNT; ++code) {
        shrink_prefix.set(code, 0);
        shrink_suffix.set(code, static_cast<uint8_t>(code));
        string_length.set(code, 1);
    }
    note_dictionary_started();
}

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
    if (code > TABLE_LIMIT) return nullptr;  // a free entry, or a DANGLED one
    if (at == string_room) return nullptr;
    *--at = shrink_suffix.get(code);
    return at;
}

void add_entry(uint8_t first_byte) {
    const uint16_t entry = state.next_free;
    if (entry >= TABLE_LIMIT) return;
    const uint16_t next = shrink_prefix.get(entry) & LINK_MASK;
    shrink_prefix.set(entry, state.previous_code);
    shrink_suffix.set(entry, first_byte);
    string_length.set(entry, LENGTH_STEPS.after[string_length.get(state.previous_code)]);
    note_entry_made(entry);
    settle_next_free(next);
}

// Writes the string of `code`, whose length is known, straight into the window at
// window_pos: its `length` bytes, from the last back to the first, which it gives.
uint8_t write_known_string(uint16_t code, uint16_t length) {
    uint8_t* to = output_window.window + output_window.window_pos;
    for (uint16_t i = length - 1; i > 0; --i) {
        to[i] = shrink_suffix.get(code);
        code = shrink_prefix.get(code);
    }
    to[0] = shrink_suffix.get(code);
    return to[0];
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
    state.previous_start = 0;

    for (;;) {
        if (byte_source.input_exhausted) return;
        int32_t left = declared - output_window.bytes_out;
        if (left <= 0) return;
        if (chunk_runs_enabled) unshrink_run(left);
        left = declared - output_window.bytes_out;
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
        const uint32_t start = static_cast<uint32_t>(output_window.bytes_out);
        // Not in the dictionary yet: the previous string and its own first byte.
        const bool undefined = is_free(shrink_prefix.get(code));
        if (undefined) code = state.previous_code;
        const uint16_t known = string_length.get(code);
        uint8_t first_byte;
        if (known != 0 && known + undefined <= left && known + undefined <= WINDOW_SIZE - output_window.window_pos) {
            first_byte = write_known_string(code, known);
            if (undefined) output_window.window[output_window.window_pos + known] = state.previous_first;
            advance_output(static_cast<uint16_t>(known + undefined));
        } else {
            uint8_t* end = string_room + STRING_LIMIT;
            if (undefined) *--end = state.previous_first;
            const uint8_t* string = rebuild_string(code, end);
            if (string == nullptr) return;
            first_byte = *string;
            const uint16_t length = static_cast<uint16_t>(string_room + STRING_LIMIT - string);
            put_bytes(string, left < length ? static_cast<uint16_t>(left) : length);
        }
        add_entry(first_byte);
        state.previous_code = incoming;
        state.previous_first = first_byte;
        state.previous_start = start;
    }
}

}  // namespace unspool
