// What unshrink shares with its fast runs (chunk_run.h): the dictionary, the decoder's
// state between codes, and the runs' entries. unshrink.cpp holds the method and its format
// notes; each target's runs live in unspool/dos/ or unspool/host/.
#pragma once

#include <cstdint>

#include "platform/far_table.h"

namespace unspool::shrinking {

constexpr uint16_t TABLE_SIZE = 8193;       // codes 0 to 8192
constexpr uint16_t TABLE_LIMIT = 8192;      // no entry is placed at or above it
// What the prefix of an entry not in use holds: FREE_MARK and the next entry above it
// that is not in use either (entry 8192 links to itself), so that the next free entry is
// found in one step. DANGLED_MARK and such a link: an entry a partial clear found free
// and extended; it names no parent and is not reused, but stays on the way of the
// links. Entries in use hold their parent, below 8192.
constexpr uint16_t FREE_MARK = 0x8000;
constexpr uint16_t DANGLED_MARK = 0x4000;
constexpr uint16_t LINK_MASK = 0x3FFF;
constexpr uint16_t ROOT_COUNT = 256;        // codes 0 to 255: the literal roots
constexpr uint16_t CONTROL_CODE = 256;
constexpr uint16_t FIRST_ENTRY = 257;
constexpr uint16_t FIRST_CODE_WIDTH = 9;
constexpr uint16_t LAST_CODE_WIDTH = 13;
// The longest string a member may produce at once: a chain through the whole table and
// the one byte of an undefined code. Valid data stays far below it; a longer chain loops.
constexpr uint16_t STRING_LIMIT = 8193;

static_assert((1u << LAST_CODE_WIDTH) <= TABLE_SIZE, "every 13-bit code indexes the table");

// The dictionary: for each code, the code of the string it extends and its last byte.
extern FarTable<uint16_t, TABLE_SIZE> shrink_prefix;
extern FarTable<uint8_t, TABLE_SIZE> shrink_suffix;
// For each code, the length of its string where the links are known to give it whole
// (every entry on the way in use, down to a root), 1 to LONGEST_KNOWN; else 0. Such a
// string is written straight into the window with no checks on the way. During a
// partial clear EXTENDED_MARK marks an entry that the range extends.
extern FarTable<uint8_t, TABLE_SIZE> string_length;
constexpr uint8_t LONGEST_KNOWN = 127;
constexpr uint8_t EXTENDED_MARK = 0x80;
static_assert(LONGEST_KNOWN < EXTENDED_MARK, "a length leaves the mark's bit free");

// The length kept for an entry whose parent's string has the given length.
struct LengthSteps {
    uint8_t after[256];
};
constexpr LengthSteps make_length_steps() {
    LengthSteps steps{};
    for (int n = 1; n < LONGEST_KNOWN; ++n) steps.after[n] = static_cast<uint8_t>(n + 1);
    return steps;
}
inline constexpr LengthSteps LENGTH_STEPS = make_length_steps();

struct ShrinkState {
    uint16_t code_width;      // bits per code
    uint16_t next_free;       // where the next entry goes; TABLE_LIMIT when full
    uint16_t previous_code;   // the code decoded last (control pairs do not change it)
    uint8_t previous_first;   // the first byte of that string
    uint16_t in_use_end;      // every entry in use lies below it, or below next_free
    // The output position (the member's bytes_out) of that string, for a run that copies
    // strings from where they were produced (note_entry_made); a run that does not (the
    // DOS one) leaves it, and only note_entry_made reads it before the portable loop sets
    // it again.
    uint32_t previous_start;
};
extern ShrinkState state;

// Where a string is rebuilt, last byte first from the end, before it goes to the window
// in one move.
extern uint8_t string_room[STRING_LIMIT];

inline bool is_free(uint16_t prefix) { return (prefix & FREE_MARK) != 0; }
inline bool is_dangled(uint16_t prefix) { return (prefix & (FREE_MARK | DANGLED_MARK)) == DANGLED_MARK; }

// The run of ordinary codes: decodes codes while the fetched chunk holds the next one's
// bits whole and its string fits strictly before the window's end (so that no write falls
// due) and within the `left` bytes the declared size allows, adding their entries as the
// portable loop does. It leaves the first code that needs more, unread: a control code,
// a code whose string it cannot give whole, a string that would reach either limit, and
// whatever needs a fetch. True when it decoded a code.
bool unshrink_run(int32_t left);

// The two passes of a partial clear over the entries FIRST_ENTRY to end - 1 (end above
// FIRST_ENTRY), where a target has a faster way than the portable code: marks the
// entries the range extends (and makes DANGLED the free ones it extends, at or above
// end), then frees the others, each linked to the one freed above it, and clears the
// marks. True, with the lowest entry freed (or `end`) in `lowest_free`, when it did so.
bool clear_leaves_fast(uint16_t end, uint16_t& lowest_free);

// For a run that keeps where strings were produced: a member's dictionary begins, and
// the portable loop made `entry` from the previous string (state.previous_start).
void note_dictionary_started();
void note_entry_made(uint16_t entry);

}  // namespace unspool::shrinking
