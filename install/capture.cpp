#include "install/capture.h"

#include "install/capture_output.h"
#include "install/progress.h"
#include "platform/platform.h"
#include "platform/runtime.h"

namespace {

constexpr uint8_t CARRIAGE_RETURN = 0x0D;
constexpr uint8_t LINE_FEED = 0x0A;

// The extractor's lines as far as the installer must know them. A member that came out
// whole ends its line in CLEAN_LINE_END. The lines that report a failure are told by how
// they begin, or by a report that may stand anywhere in a line: a DOS error met while a
// member is decoded is written in the middle of the member's line.
constexpr char CLEAN_LINE_END[] = "  done.";
constexpr char UNKNOWN_METHOD_LINE[] = "Unknown compression method.";  // its file is left empty
constexpr char INVALID_HEADER_LINE[] = "Invalid Zipfile Header";       // also a header cut short
constexpr char ARCHIVE_CUT_LINE[] = "Unexpected end of Zipfile: ";     // a member cut short
constexpr char CANNOT_CREATE_LINE[] = "Can't create output: ";         // after its DOS error line
constexpr char DOS_ERROR_REPORT[] = " DOS error [";
constexpr char DISK_FULL_REPORT[] = " DOS error [disk full]";           // a write taken in part
constexpr char CRC_ERROR_REPORT[] = " CRC error [";

constexpr uint16_t HEAD_LENGTH = sizeof UNKNOWN_METHOD_LINE - 1;  // the longest beginning
constexpr uint16_t TAIL_LENGTH = sizeof DISK_FULL_REPORT - 1;     // the longest report
static_assert(sizeof INVALID_HEADER_LINE - 1 <= HEAD_LENGTH && sizeof ARCHIVE_CUT_LINE - 1 <= HEAD_LENGTH &&
              sizeof CANNOT_CREATE_LINE - 1 <= HEAD_LENGTH);
static_assert(sizeof CLEAN_LINE_END - 1 <= TAIL_LENGTH && sizeof DOS_ERROR_REPORT - 1 <= TAIL_LENGTH &&
              sizeof CRC_ERROR_REPORT - 1 <= TAIL_LENGTH);

// The line being written: its first and its last few bytes (line feeds left out), and the
// reports seen in it so far.
char line_head[HEAD_LENGTH];
char line_tail[TAIL_LENGTH];
uint16_t line_length;  // bytes so far, held at its top for a line longer than that
bool line_has_dos_error;
bool line_has_disk_full;
bool line_has_crc_error;

// What the lines since forget_captured_lines have said.
uint16_t whole_members;   // lines of members that came out whole
bool damage_seen;         // damaged data: a CRC error, a header that cannot be read, an
                          // archive cut short, an unknown method, a read error
bool full_disk_seen;      // a write taken only in part, an output that could not be made
bool unknown_line_seen;   // a line the installer does not know
bool dos_error_pending;   // a DOS error line, which the next line may show to be a create's

bool tail_ends_with(const char* text, uint16_t length) {
    return line_length >= length && memcmp(line_tail + TAIL_LENGTH - length, text, length) == 0;
}

bool head_is(const char* text, uint16_t length) {
    return line_length >= length && memcmp(line_head, text, length) == 0;
}

template <uint16_t N>
bool tail_ends_with(const char (&text)[N]) { return tail_ends_with(text, N - 1); }
template <uint16_t N>
bool head_is(const char (&text)[N]) { return head_is(text, N - 1); }

void take_line_byte(uint8_t byte) {
    if (line_length < HEAD_LENGTH) line_head[line_length] = static_cast<char>(byte);
    memmove(line_tail, line_tail + 1, TAIL_LENGTH - 1);
    line_tail[TAIL_LENGTH - 1] = static_cast<char>(byte);
    if (line_length != UINT16_MAX) ++line_length;
    if (tail_ends_with(DOS_ERROR_REPORT)) line_has_dos_error = true;
    if (tail_ends_with(DISK_FULL_REPORT)) line_has_disk_full = true;
    if (tail_ends_with(CRC_ERROR_REPORT)) line_has_crc_error = true;
}

// Adds what the line says to the summary. An empty line reports nothing (the extractor
// writes none; a command interpreter may).
void end_line() {
    if (line_length == 0) return;
    const bool cannot_create = head_is(CANNOT_CREATE_LINE);
    // The DOS error line in front of "Can't create output" is the failed create's (a
    // directory with no room left, most often); any other is a read or a write that failed.
    if (dos_error_pending && !cannot_create) damage_seen = true;
    dos_error_pending = false;
    if (line_has_disk_full) {
        full_disk_seen = true;
    } else if (line_has_dos_error) {
        dos_error_pending = true;
    }
    if (line_has_crc_error) damage_seen = true;

    if (cannot_create) {
        full_disk_seen = true;
    } else if (head_is(UNKNOWN_METHOD_LINE) || head_is(INVALID_HEADER_LINE) || head_is(ARCHIVE_CUT_LINE)) {
        damage_seen = true;
    } else if (tail_ends_with(CLEAN_LINE_END)) {
        if (whole_members != UINT16_MAX) ++whole_members;
    } else if (!line_has_dos_error && !line_has_crc_error) {
        unknown_line_seen = true;
    }
    line_length = 0;
    line_has_dos_error = line_has_disk_full = line_has_crc_error = false;
}

}  // namespace

void install_hooks() {
    platform::set_child_console_sink(capture_console_output);
    platform::capture_interrupts_take();
}

void remove_hooks() {
    platform::capture_interrupts_give_back();
    platform::set_child_console_sink(nullptr);
}

void capture_console_output(const uint8_t* bytes, uint16_t count) {
    uint16_t returns = 0;
    for (uint16_t i = 0; i < count; ++i) {
        if (bytes[i] == CARRIAGE_RETURN) {
            ++returns;
            end_line();
        } else if (bytes[i] != LINE_FEED) {
            take_line_byte(bytes[i]);
        }
    }
    draw_progress_dots(returns);
}

void forget_captured_lines() {
    line_length = 0;
    line_has_dos_error = line_has_disk_full = line_has_crc_error = false;
    whole_members = 0;
    damage_seen = full_disk_seen = unknown_line_seen = dos_error_pending = false;
}

CapturedExtraction captured_extraction() {
    // A line left unfinished (the extractor ended in the middle of it) counts as written.
    end_line();
    if (damage_seen || dos_error_pending) return CapturedExtraction::damaged;
    if (full_disk_seen) return CapturedExtraction::disk_full;
    if (whole_members == 0) return CapturedExtraction::nothing;
    if (unknown_line_seen) return CapturedExtraction::damaged;
    return CapturedExtraction::whole;
}
