// The unshrink runs on Linux (unshrink_run.h, chunk_run.h), in C++: strings of known
// length copied from where they were produced last, and a partial clear that frees the
// entries 64 at a time.
#include <cstdint>

#include "unspool/chunk_run.h"
#include "unspool/host/run_tools.h"
#include "unspool/streams.h"
#include "unspool/unshrink_run.h"

namespace unspool::shrinking {

namespace {

// For each code whose length is known, an output position at which its string was
// produced whole: where the run of ordinary codes produced it last, or, for a new entry,
// where the previous string began (a new entry's string is the previous string followed
// by the first byte of the one after it, and those two are produced one after the other).
// It holds for as long as the length stays known (the strings of such entries do not
// change: a length is set again only when its entry is made again, with its position)
// and the window still holds those bytes, which the run checks before it copies from
// there.
//
// A root's string is its byte, which lies wherever that root was produced last; until it
// has been, in this member, its position is one that the window never holds.
uint32_t string_start[TABLE_SIZE];
constexpr uint32_t NOT_PRODUCED = 0x80000000u;  // above every output position, however far back

// A string copied from earlier in the window goes in steps (copy_in_steps): the last
// may write up to COPY_STEP - 1 bytes past the string, which are produced again before
// anything reads them.
// Where the `length` bytes produced `back` bytes before the window index `out` still lie
// whole in the window, so that copy_in_steps may take them from there and write them at
// `out`; nullptr when they do not. They must lie in this pass of the window, or in the
// last one, not yet written over (by the bytes since, or by the steps of this copy and
// what earlier copies wrote past their strings) and not across the window's end; and the
// steps must stay inside the window, at the source and at the target. Which pass it is
// follows the data, so it is chosen without a branch that the processor would guess wrong.
const uint8_t* earlier_in_window(uint8_t* window, uint32_t out, uint32_t back, uint32_t length) {
    const uint32_t in_last_pass = back > out ? WINDOW_SIZE : 0;
    // Beyond the last pass (back above out + WINDOW_SIZE) this wraps to a value above
    // any index, which the test turns down as it turns down such a `back`; the test is
    // done in 64 bits, so that neither can wrap back into range.
    const uint32_t from = out + in_last_pass - back;
    uint32_t furthest = out > back ? out : back;  // in this pass from < out, in the last out < from
    furthest = furthest > from ? furthest : from;
    if (uint64_t{furthest} + length + COPY_STEP > WINDOW_SIZE) return nullptr;
    return window + from;
}

// Where a run of ordinary codes on the host stands: the next bit (counted from the
// chunk's first byte), the next window index, and the decoder's state.
struct HostRun {
    uint32_t bit;
    uint32_t out;
    uint16_t next_free;
    uint16_t previous;
    uint32_t previous_start;
};

// The run's loop for one code width, so that the width and its mask are constants and
// everything the loop keeps fits in registers (it is compiled on its own for that).
// Codes are read while bit < bit_limit, and strings produced while they end by
// out_limit; `base` is the output position of window index 0 in this pass (positions are
// base + index).
template <uint32_t WIDTH>
__attribute__((noinline)) void run_codes(HostRun& run, const uint8_t* chunk, uint32_t bit_limit, uint32_t out_limit,
                                         uint32_t base) {
    constexpr uint32_t MASK = (1u << WIDTH) - 1;
    uint8_t* const window = output_window.window;
    uint32_t bit = run.bit;
    uint32_t out = run.out;
    uint16_t next_free = run.next_free;
    uint16_t previous = run.previous;
    uint32_t previous_start = run.previous_start;
    while (bit < bit_limit) {
        uint32_t word;
        __builtin_memcpy(&word, chunk + (bit >> 3), 4);  // little-endian
        const uint16_t code = static_cast<uint16_t>((word >> (bit & 7)) & MASK);
        uint8_t first;
        uint32_t length;
        if (length = string_length.get(code); length != 0) {
            // A root, or an entry known whole: from where it was produced last while the
            // window still holds it there, else along the links, last byte first. Roots
            // take the same way as entries, so that the processor need not guess which
            // of the two each code is.
            if (out + length > out_limit) break;
            uint8_t* const to = window + out;
            const uint32_t last_start = string_start[code];
            string_start[code] = base + out;  // the nearest copy from now on
            if (const uint8_t* from = earlier_in_window(window, out, base + out - last_start, length)) {
                first = *from;
                copy_in_steps(to, from, length);
            } else {
                uint16_t link = code;
                for (uint32_t i = length - 1; i > 0; --i) {
                    to[i] = shrink_suffix.get(link);
                    link = shrink_prefix.get(link);
                }
                first = shrink_suffix.get(link);
                to[0] = first;
            }
        } else {
            // The control code, an entry whose string is not known whole, or a code not
            // in the dictionary whose previous string is in doubt, too long for the room
            // or no longer in the window: the portable loop's.
            if (code == CONTROL_CODE || !is_free(shrink_prefix.get(code))) break;
            // The previous code's string is what that code produced, just before the
            // write position, when the code is in the dictionary: its links are the ones
            // that gave those bytes, since a partial clear ends the run and the code after
            // it is the portable loop's. A previous code that was not in the dictionary either
            // (and did not become the new entry) has no string, though it produced bytes:
            // the portable loop ends the member there.
            if (shrink_prefix.get(previous) >= TABLE_LIMIT) break;
            const uint32_t previous_length = base + out - previous_start;
            if (out + previous_length + 1 > out_limit) break;
            const uint8_t* from = earlier_in_window(window, out, previous_length, previous_length + 1);
            if (from == nullptr) break;
            first = *from;
            copy_in_steps(window + out, from, previous_length);
            window[out + previous_length] = first;
            length = previous_length + 1;
        }
        bit += WIDTH;
        if (next_free < TABLE_LIMIT) {
            // As add_entry: the free entry's link leads to the next one, past any DANGLED.
            uint16_t next = shrink_prefix.get(next_free) & LINK_MASK;
            shrink_prefix.set(next_free, previous);
            shrink_suffix.set(next_free, first);
            string_length.set(next_free, LENGTH_STEPS.after[string_length.get(previous)]);
            string_start[next_free] = previous_start;
            for (uint16_t link = shrink_prefix.get(next); is_dangled(link); link = shrink_prefix.get(next))
                next = link & LINK_MASK;
            next_free = next;
        }
        previous = code;
        previous_start = base + out;
        out += length;
    }
    run.bit = bit;
    run.out = out;
    run.next_free = next_free;
    run.previous = previous;
    run.previous_start = previous_start;
}

// The run of ordinary codes for the host, on the same terms as the DOS run: it decodes
// codes while the fetched chunk holds their bits and their strings fit before the
// window's end and the declared size, and leaves the first code that needs more (a
// control code, a string not known whole, a fetch) to the portable loop, unread.
//
// A string of known length is copied from where it was produced last (string_start),
// while the window still holds it there, instead of following its links byte by byte. A
// code not in the dictionary stands for the previous string and its first byte again:
// that string is the last thing produced (control pairs produce nothing, and a string cut
// short by the declared size ends the member), so it is copied from just before the write
// position, where the previous code is in the dictionary.
}  // namespace

bool unshrink_run(int32_t left) {
    ByteSource& s = byte_source;
    OutputWindow& w = output_window;
    const uint32_t chunk_end = static_cast<uint32_t>(s.position) + s.buffered;
    if (chunk_end < 4 || static_cast<uint32_t>(s.position) * 8 < bit_reader.bit_count) return false;
    ChunkRun chunk = load_chunk_run(w.bytes_out + left);
    const uint32_t start_bit = chunk_bit_position(chunk);
    // A code is read with one four-byte load from the byte that holds its first bit.
    const uint32_t bit_limit = (chunk_end - 3) * 8;
    // Strictly below the window's end, so that no write falls due in the run.
    const uint32_t before_end = WINDOW_SIZE - 1u - w.window_pos;
    const uint32_t room = left < static_cast<int32_t>(before_end) ? static_cast<uint32_t>(left) : before_end;
    const uint32_t start_out = w.window_pos;
    const uint32_t out_limit = start_out + room;
    const uint32_t base = static_cast<uint32_t>(w.bytes_out) - start_out;
    HostRun run{start_bit, start_out, state.next_free, state.previous_code, state.previous_start};
    switch (state.code_width) {
        case 9: run_codes<9>(run, s.buffer, bit_limit, out_limit, base); break;
        case 10: run_codes<10>(run, s.buffer, bit_limit, out_limit, base); break;
        case 11: run_codes<11>(run, s.buffer, bit_limit, out_limit, base); break;
        case 12: run_codes<12>(run, s.buffer, bit_limit, out_limit, base); break;
        case 13: run_codes<13>(run, s.buffer, bit_limit, out_limit, base); break;
        default: return false;  // wider codes end the member in the portable loop
    }
    if (run.bit == start_bit) return false;
    state.next_free = run.next_free;
    state.previous_code = run.previous;
    // The first byte of the string produced last, which lies in this pass of the window.
    state.previous_first = w.window[run.previous_start - base];
    state.previous_start = run.previous_start;
    set_chunk_bit_position(chunk, run.bit);
    chunk.out = w.window + run.out;
    store_chunk_run(chunk);
    return true;
}

bool clear_leaves_fast(uint16_t end, uint16_t& lowest_free) {
    // Which entries of the range are extended by one of the range, in a table of their
    // own: plain stores, where marks in string_length would make every entry wait on
    // the one before it that extended the same parent.
    static uint8_t extended[TABLE_SIZE + 64];  // read eight at a time, up to 63 past the range
    for (uint16_t code = FIRST_ENTRY; code < end; ++code) {
        const uint16_t parent = shrink_prefix.get(code);
        if (parent < end) {
            extended[parent] = 1;
        } else if (parent <= TABLE_LIMIT) {
            // A parent at or above the range: if it is free, the link dangles.
            if (const uint16_t above = shrink_prefix.get(parent); is_free(above))
                shrink_prefix.set(parent, static_cast<uint16_t>(above ^ (FREE_MARK | DANGLED_MARK)));
        }
    }
    // Each freed entry links to the one freed above it: the groups of 64 entries go down,
    // each as a mask of those freed, so that the kept ones cost nothing and the processor
    // does not have to guess, entry by entry, which it is.
    lowest_free = end;
    for (uint16_t top = end; top > FIRST_ENTRY;) {
        const uint16_t count = top - FIRST_ENTRY < 64 ? static_cast<uint16_t>(top - FIRST_ENTRY) : 64;
        const uint16_t base = static_cast<uint16_t>(top - count);
        uint64_t kept = 0;
        for (uint16_t at = 0; at < 64; at += 8) {
            uint64_t marks;  // eight bytes of 0 or 1
            __builtin_memcpy(&marks, extended + base + at, 8);
            // Byte i to bit 56 + i: the products' bits do not meet, so nothing carries.
            kept |= ((marks * 0x0102040810204080ull) >> 56) << at;
        }
        const uint64_t freed = ~kept & (count == 64 ? ~0ull : (1ull << count) - 1);
        // Up through the group, each to the next one freed (the lowest bit left once
        // its own is taken away: one step a link, where finding the highest takes four).
        for (uint64_t left = freed; left != 0;) {
            const uint16_t code = static_cast<uint16_t>(base + __builtin_ctzll(left));
            left &= left - 1;
            const uint16_t above = left != 0 ? static_cast<uint16_t>(base + __builtin_ctzll(left)) : lowest_free;
            shrink_prefix.set(code, static_cast<uint16_t>(FREE_MARK | above));
            string_length.set(code, 0);
        }
        if (freed != 0) lowest_free = static_cast<uint16_t>(base + __builtin_ctzll(freed));
        top = base;
    }
    __builtin_memset(extended, 0, end);
    return true;
}

void note_dictionary_started() {
    for (uint16_t code = 0; code < ROOT_COUNT; ++code) string_start[code] = NOT_PRODUCED;
}

void note_entry_made(uint16_t entry) { string_start[entry] = state.previous_start; }

}  // namespace unspool::shrinking
