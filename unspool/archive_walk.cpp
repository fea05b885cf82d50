// The extractor's program entry and its walk over a ZIP archive, front to back from its
// first byte: every local header is extracted into the current directory, central
// directory headers are read and dropped, the end of central directory record ends the
// walk. The central directory is never used to find members.
//
// Format notes. Every record starts with a 4-byte signature, PK and then 03 04 (local
// header: 26 fixed bytes, name, extra field, data), 01 02 (central header: 42 fixed
// bytes, name, extra field, comment) or 05 06 (end record: 18 fixed bytes, comment).
// Sizes always come from the local header. An archive cut short inside a local header (its
// signature, fixed part, name or extra field) ends the walk there with "Invalid Zipfile
// Header", rather than extract a member from fields it never read; one cut inside a
// member's data gets that member extracted as far as it goes and a line of its own, and
// the walk ends. Both are error lines: the exit code says the extraction is not whole. The
// end of the file at a record's boundary ends the walk without a word, and the central
// directory and the end record, which no member needs, end it quietly also when cut.
#include "platform/platform.h"
#include "platform/runtime.h"
#include "unspool/console.h"
#include "unspool/dos_file.h"
#include "unspool/entry_header.h"
#include "unspool/explode.h"
#include "unspool/messages.h"
#include "unspool/streams.h"
#include "unspool/unreduce.h"
#include "unspool/unshrink.h"

namespace unspool {

EntryHeader entry_header;

namespace {

constexpr uint16_t SIGNATURE_LOW = 0x4B50;          // "PK"
constexpr uint16_t SIGNATURE_LOCAL = 0x0403;
constexpr uint16_t SIGNATURE_CENTRAL = 0x0201;
constexpr uint16_t SIGNATURE_END = 0x0605;
constexpr uint16_t LOCAL_FIXED_BYTES = 26;          // offsets 4 to 29
constexpr uint16_t CENTRAL_FIXED_BYTES = 42;        // offsets 4 to 45
constexpr uint16_t END_FIXED_BYTES = 18;            // offsets 4 to 21

constexpr uint16_t METHOD_STORED = 0;
constexpr uint16_t METHOD_SHRUNK = 1;
constexpr uint16_t METHOD_REDUCED_FIRST = 2;
constexpr uint16_t METHOD_REDUCED_LAST = 5;
constexpr uint16_t METHOD_IMPLODED = 6;

constexpr uint16_t ARCHIVE_NAME_LIMIT = 64;
constexpr char DEFAULT_SUFFIX[] = ".ZIP";

char archive_name[ARCHIVE_NAME_LIMIT + 1];

enum class WalkStep { next_record, stop };

// How the read of a part of a record went: all of it, cut off by the end of the archive,
// or failed (the file unit has written its report line).
enum class PartRead { whole, cut, failed };

uint16_t word_at(const uint8_t* bytes, uint16_t offset) {
    return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}
uint32_t dword_at(const uint8_t* bytes, uint16_t offset) {
    return word_at(bytes, offset) | (static_cast<uint32_t>(word_at(bytes, offset + 2)) << 16);
}

PartRead part_read(int16_t got, uint16_t count) {
    if (got == DOS_FAILED) return PartRead::failed;
    return got == static_cast<int16_t>(count) ? PartRead::whole : PartRead::cut;
}

// Reads exactly `count` bytes of a record's fixed part.
PartRead read_fixed(uint8_t* buffer, uint16_t count) {
    return part_read(dos_read(archive_handle, buffer, count), count);
}

// Reads a counted field of `length` bytes into `text`, keeping its first 255; the rest is
// read and dropped, so the archive moves on by exactly `length`.
PartRead read_field(uint16_t length, FieldText& text) {
    const uint16_t kept = length < FIELD_LIMIT ? length : FIELD_LIMIT;
    text.length = 0;
    text.bytes[0] = '\0';
    if (kept > 0) {
        const int16_t got = dos_read(archive_handle, text.bytes, kept);
        if (got > 0) text.length = static_cast<uint16_t>(got);
        text.bytes[text.length] = '\0';
        if (const PartRead read = part_read(got, kept); read != PartRead::whole) return read;
    }
    uint8_t dropped[128];
    for (uint16_t left = length - kept; left > 0;) {
        const uint16_t chunk = left < sizeof dropped ? left : sizeof dropped;
        if (const PartRead read = read_fixed(dropped, chunk); read != PartRead::whole) return read;
        left -= chunk;
    }
    return PartRead::whole;
}

bool read_fields(uint16_t first_length, uint16_t second_length, uint16_t third_length) {
    FieldText scratch;
    const uint16_t lengths[] = {first_length, second_length, third_length};
    for (uint16_t length : lengths)
        if (read_field(length, scratch) != PartRead::whole) return false;
    return true;
}

// A local header the archive does not hold whole ends the walk: a cut one with the line of
// a header the extractor cannot read, a failed read with the report already written.
WalkStep local_header_not_whole(PartRead read) {
    if (read == PartRead::cut) console_error_text(messages::INVALID_HEADER);
    return WalkStep::stop;
}

// One console message built from pieces: a head (a label or the opening of a report), a
// name of up to 255 bytes, a tail.
constexpr uint16_t LINE_HEAD_LIMIT = 40;
constexpr uint16_t LINE_TAIL_LIMIT = 8;
static_assert(sizeof(messages::LABEL_STORED) <= LINE_HEAD_LIMIT && sizeof(messages::LABEL_SHRUNK) <= LINE_HEAD_LIMIT &&
              sizeof(messages::LABEL_REDUCED) <= LINE_HEAD_LIMIT && sizeof(messages::LABEL_IMPLODED) <= LINE_HEAD_LIMIT &&
              sizeof(messages::CANNOT_CREATE) <= LINE_HEAD_LIMIT && sizeof(messages::CRC_ERROR_OPEN) <= LINE_HEAD_LIMIT &&
              sizeof(messages::ARCHIVE_ENDS_IN_MEMBER) <= LINE_HEAD_LIMIT);
static_assert(sizeof(messages::MEMBER_OPENED) <= LINE_TAIL_LIMIT && sizeof(messages::LINE_END) <= LINE_TAIL_LIMIT &&
              sizeof(messages::DOS_ERROR_CLOSE) <= LINE_TAIL_LIMIT);

void write_line(const char* head, const FieldText& name, const char* tail, bool reports_error = false) {
    char line[LINE_HEAD_LIMIT + FIELD_LIMIT + LINE_TAIL_LIMIT];
    const uint16_t head_length = static_cast<uint16_t>(strlen(head));
    const uint16_t tail_length = static_cast<uint16_t>(strlen(tail));
    memcpy(line, head, head_length);
    memcpy(line + head_length, name.bytes, name.length);
    memcpy(line + head_length + name.length, tail, tail_length);
    const uint16_t length = static_cast<uint16_t>(head_length + name.length + tail_length);
    if (reports_error) {
        console_error_line(line, length);
    } else {
        console_write(line, length);
    }
}

const char* method_label(uint16_t method) {
    if (method == METHOD_STORED) return messages::LABEL_STORED;
    if (method == METHOD_SHRUNK) return messages::LABEL_SHRUNK;
    if (method >= METHOD_REDUCED_FIRST && method <= METHOD_REDUCED_LAST) return messages::LABEL_REDUCED;
    if (method == METHOD_IMPLODED) return messages::LABEL_IMPLODED;
    return nullptr;
}

void decode_member(uint16_t method) {
    if (method == METHOD_STORED) {
        copy_stored();
    } else if (method == METHOD_SHRUNK) {
        unshrink();
    } else if (method == METHOD_IMPLODED) {
        explode();
    } else {
        unreduce();
    }
}

// A member whose output does not match its header's CRC-32 gets a line of its own. The
// check needs the CRC in the local header, which a member with a data descriptor lacks.
void check_member_crc() {
    if (entry_header.flags & FLAG_DATA_DESCRIPTOR) return;
    if (output_crc() == entry_header.crc32) return;
    write_line(messages::CRC_ERROR_OPEN, entry_header.member_name, messages::DOS_ERROR_CLOSE, true);
}

// Whether the member's data ran past the end of the archive. skip_remaining has left the
// archive at the end of the data as the header counts it, past the end of the file when
// the file is shorter: the byte just before that position is there only when the archive
// holds the data whole (a member without data finds its header's last byte there). Reading
// it puts the archive back where it was.
bool member_data_cut() {
    dos_seek(archive_handle, 0xFFFF, 0xFFFF, 1);  // one byte back
    uint8_t last_byte;
    return dos_read(archive_handle, &last_byte, 1) == 0;
}

WalkStep extract_member() {
    const EntryHeader& h = entry_header;
    begin_member(h.compressed_size);
    const int16_t handle = dos_create(h.member_name.bytes);
    if (handle == DOS_FAILED) {
        write_line(messages::CANNOT_CREATE, h.member_name, messages::LINE_END, true);
        return WalkStep::stop;
    }
    output_handle = static_cast<uint16_t>(handle);

    const char* label = method_label(h.method);
    if (label != nullptr) {
        write_line(label, h.member_name, messages::MEMBER_OPENED);
        decode_member(h.method);
    } else {
        console_error_text(messages::UNKNOWN_METHOD);
    }
    skip_remaining();
    finish_output();
    uint16_t time = h.time;
    uint16_t date = h.date;
    dos_file_time(output_handle, 1, time, date);
    dos_close(output_handle);
    console_text(messages::MEMBER_DONE);
    // A member cut off by the end of the archive cannot match its CRC: its line says why,
    // and nothing can follow it.
    if (member_data_cut()) {
        write_line(messages::ARCHIVE_ENDS_IN_MEMBER, h.member_name, messages::LINE_END, true);
        return WalkStep::stop;
    }
    if (label != nullptr) check_member_crc();
    return WalkStep::next_record;
}

WalkStep read_local_header() {
    uint8_t fixed[LOCAL_FIXED_BYTES];
    EntryHeader& h = entry_header;
    PartRead read = read_fixed(fixed, LOCAL_FIXED_BYTES);
    if (read == PartRead::whole) read = read_field(word_at(fixed, 22), h.member_name);
    if (read == PartRead::whole) read = read_field(word_at(fixed, 24), h.extra_field);
    if (read != PartRead::whole) return local_header_not_whole(read);
    h.flags = word_at(fixed, 2);
    h.method = word_at(fixed, 4);
    h.time = word_at(fixed, 6);
    h.date = word_at(fixed, 8);
    h.crc32 = dword_at(fixed, 10);
    h.compressed_size = static_cast<int32_t>(dword_at(fixed, 14));
    h.uncompressed_size = static_cast<int32_t>(dword_at(fixed, 18));
    return extract_member();
}

WalkStep skip_central_header() {
    uint8_t fixed[CENTRAL_FIXED_BYTES];
    if (read_fixed(fixed, CENTRAL_FIXED_BYTES) != PartRead::whole) return WalkStep::stop;
    if (!read_fields(word_at(fixed, 24), word_at(fixed, 26), word_at(fixed, 28))) return WalkStep::stop;
    return WalkStep::next_record;
}

void skip_end_record() {
    uint8_t fixed[END_FIXED_BYTES];
    if (read_fixed(fixed, END_FIXED_BYTES) != PartRead::whole) return;
    read_fields(word_at(fixed, 16), 0, 0);
}

void walk_archive() {
    dos_seek(archive_handle, 0, 0, 0);
    for (;;) {
        uint8_t signature[4];
        // Nothing left is the end of the archive; one to three bytes are no signature.
        const int16_t got = dos_read(archive_handle, signature, sizeof signature);
        if (got == 0 || got == DOS_FAILED) return;
        if (got != static_cast<int16_t>(sizeof signature)) {
            console_error_text(messages::INVALID_HEADER);
            return;
        }
        const uint16_t low = word_at(signature, 0);
        const uint16_t high = word_at(signature, 2);
        WalkStep step;
        if (low == SIGNATURE_LOW && high == SIGNATURE_LOCAL) {
            step = read_local_header();
        } else if (low == SIGNATURE_LOW && high == SIGNATURE_CENTRAL) {
            step = skip_central_header();
        } else if (low == SIGNATURE_LOW && high == SIGNATURE_END) {
            skip_end_record();
            return;
        } else {
            console_error_text(messages::INVALID_HEADER);
            return;
        }
        if (step == WalkStep::stop) return;
    }
}

// False when the archive could not be opened.
bool process_archive() {
    const int16_t handle = dos_open(archive_name, platform::OPEN_READ);
    if (handle == DOS_FAILED) {
        // Standard output stays silent, as it always was; where there is a place beside
        // it, the platform says what was looked for.
        platform::report_input_missing(archive_name);
        return false;
    }
    archive_handle = static_cast<uint16_t>(handle);
    walk_archive();
    dos_close(archive_handle);
    return true;
}

// The archive's name as typed, at most 64 characters, with ".ZIP" appended (and cut to
// fit) when it holds no dot anywhere.
void take_archive_name(const char* parameter) {
    uint16_t length = 0;
    while (length < ARCHIVE_NAME_LIMIT && parameter[length] != '\0') {
        archive_name[length] = parameter[length];
        ++length;
    }
    archive_name[length] = '\0';
    for (uint16_t i = 0; i < length; ++i)
        if (archive_name[i] == '.') return;
    for (const char* s = DEFAULT_SUFFIX; *s != '\0' && length < ARCHIVE_NAME_LIMIT; ++s) archive_name[length++] = *s;
    archive_name[length] = '\0';
}

}  // namespace

}  // namespace unspool

int unspool_main(int argc, char** argv) {
    using namespace unspool;
    platform::fail_critical_errors();
    forget_error_lines();
    if (argc != 2) {
        console_text(messages::USAGE);
        return 0;
    }
    // Decoder tables that damaged data may read before any member has filled them.
    clear_follower_sets();
    clear_sf_tables();
    take_archive_name(argv[1]);
    // The exit code tells a whole extraction from one that is not: a caller (a batch file,
    // the installer's interpreter) can see what the console lines say.
    const bool opened = process_archive();
    return opened && !error_line_written() ? EXIT_EXTRACTED : EXIT_NOT_EXTRACTED;
}
