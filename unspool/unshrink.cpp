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
constexpr uint16_t MARK = 0x8000;           // bit 15: "no child seen" during partial_clear
constexpr uint16_t CONTROL_CODE = 256;
constexpr uint16_t FIRST_ENTRY = 257;
constexpr uint16_t SUB_CODE_WIDEN = 1;
constexpr uint16_t SUB_CODE_PARTIAL_CLEAR = 2;
constexpr uint16_t FIRST_CODE_WIDTH = 9;
constexpr uint16_t LAST_CODE_WIDTH = 13;
constexpr int16_t STACK_SIZE = 8193;

static_assert((1u << LAST_CODE_WIDTH) <= TABLE_SIZE, "every 13-bit code indexes the table");

// The dictionary: for each code, the code of the string it extends and its last byte.
FAR_TABLE FarTable<uint16_t, TABLE_SIZE> shrink_prefix;
FAR_TABLE FarTable<uint8_t, TABLE_SIZE> shrink_suffix;
// A string is pushed last byte first and popped first byte first.
FAR_TABLE FarTable<uint8_t, STACK_SIZE> decode_stack;

struct ShrinkState {
    uint16_t code_width;      // bits per code
    uint16_t next_free;       // where the next entry goes; TABLE_LIMIT when full
    uint16_t previous_code;   // the code decoded last (control pairs do not change it)
    uint8_t previous_first;   // the first byte of that string
    int16_t depth;            // bytes on decode_stack
};
ShrinkState state;

void advance_next_free() {
    while (state.next_free < TABLE_LIMIT && shrink_prefix.get(state.next_free) != FREE_CODE) ++state.next_free;
}

// Frees every entry below next_free that no entry below next_free extends.
void partial_clear() {
    const uint16_t end = state.next_free;
    for (uint16_t code = FIRST_ENTRY; code < end; ++code) shrink_prefix.set(code, shrink_prefix.get(code) | MARK);
    for (uint16_t code = FIRST_ENTRY; code < end; ++code) {
        const uint16_t link = shrink_prefix.get(code);
        if (link == FREE_CODE) continue;
        const uint16_t parent = link & ~MARK;
        // A parent of 7FFFh (a link that had dangled) is outside the table.
        if (parent >= FIRST_ENTRY && parent <= TABLE_LIMIT)
            shrink_prefix.set(parent, shrink_prefix.get(parent) & ~MARK);
    }
    for (uint16_t code = FIRST_ENTRY; code < end; ++code)
        if (shrink_prefix.get(code) & MARK) shrink_prefix.set(code, FREE_CODE);
    state.next_free = FIRST_ENTRY;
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

// Pushes a byte of the string being rebuilt; false when the stack is full (a loop).
bool push(uint8_t byte) {
    if (state.depth >= STACK_SIZE) return false;
    decode_stack.set(static_cast<size_t>(state.depth++), byte);
    return true;
}

// Rebuilds the string of `code` on the stack and gives its first byte; false when the
// links lead out of the dictionary.
bool stack_string(uint16_t code, uint8_t& first_byte) {
    while (code >= FIRST_ENTRY) {
        if (!push(shrink_suffix.get(code))) return false;
        code = shrink_prefix.get(code);
        if (code > TABLE_LIMIT) return false;  // a free entry, or a link that had dangled
    }
    first_byte = shrink_suffix.get(code);
    return push(first_byte);
}

// Pops the string into the output, no further than the member's declared size.
void emit_stack() {
    while (state.depth > 0 && output_window.bytes_out < entry_header.uncompressed_size)
        put_byte(decode_stack.get(static_cast<size_t>(--state.depth)));
    state.depth = 0;
}

void add_entry(uint8_t first_byte) {
    if (state.next_free >= TABLE_LIMIT) return;
    shrink_prefix.set(state.next_free, state.previous_code);
    shrink_suffix.set(state.next_free, first_byte);
    advance_next_free();
}

}  // namespace

void unshrink() {
    start_dictionary();
    if (entry_header.uncompressed_size <= 0) return;
    const uint16_t first_code = read_bits(FIRST_CODE_WIDTH);
    if (byte_source.input_exhausted) return;
    put_byte(static_cast<uint8_t>(first_code));
    state.previous_code = first_code;
    state.previous_first = static_cast<uint8_t>(first_code);
    state.depth = 0;

    for (;;) {
        if (byte_source.input_exhausted) return;
        if (output_window.bytes_out >= entry_header.uncompressed_size) return;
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
        if (shrink_prefix.get(code) == FREE_CODE) {
            // Not in the dictionary yet: the previous string and its own first byte.
            push(state.previous_first);
            code = state.previous_code;
        }
        uint8_t first_byte;
        if (!stack_string(code, first_byte)) return;
        emit_stack();
        add_entry(first_byte);
        state.previous_code = incoming;
        state.previous_first = first_byte;
    }
}

}  // namespace unspool
