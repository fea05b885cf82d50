// The in-memory machine behind fake_platform.h. One module-wide `machine` holds every
// drive, handle, page and script; reset() replaces it whole.
#include "platform/fake/fake_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "platform/host/cp437.h"
#include "platform/host/dos_names.h"

namespace fake {
namespace {

using platform::Result;

using namespace dosnames;  // the figures both platforms answer with
constexpr uint16_t ERROR_NOT_READY = 21;
constexpr uint16_t CRITICAL_ERROR_BASE = 150;   // what the DOS run-time answers once it fails critical errors
constexpr uint16_t CRITICAL_DRIVE_NOT_READY = 2;

constexpr int DRIVE_COUNT = 26;
constexpr int KEY_READS_AFTER_SCRIPT = 100;

// The contents and stamp of one file, held through shared_ptr by its folder and by each handle
// open on it. A write through one handle shows at once in the others, and a file deleted or
// replaced in its folder lives on until the last handle lets go.
struct FileData {
    std::vector<uint8_t> bytes;
    uint16_t time = 0;
    // 0x21 is 1 << 5 | 1: month 1, day 1 and year field 0 in DOS packed form. A plain 0 would
    // carry no valid month or day.
    uint16_t date = 0x21;
    bool read_only = false;
};

// Keys are the normal names that dosnames produces, so lookups compare them exactly. Subfolders
// are owned through unique_ptr, which keeps a Folder's address fixed while its siblings change,
// and which means that a Folder can be moved but not copied.
struct Folder {
    std::map<std::string, std::unique_ptr<Folder>> folders;
    std::map<std::string, std::shared_ptr<FileData>> files;
};

// A drive letter with the disks that can be put in it. `inserted` indexes `disks`, so the files of
// a disk that is taken out stay there until it is put back. The current directory belongs to the
// drive, not to a disk.
struct Drive {
    bool present = false;
    std::vector<Folder> disks;
    int inserted = 0;                  // -1: no disk in the drive
    std::vector<std::string> current;  // current directory, normal parts
    platform::FreeSpace space{};
    // A flag of its own, because an allowance of 0 is a real limit (each write delivers nothing)
    // and must differ from having no limit.
    bool writes_limited = false;
    uint32_t write_allowance = 0;
};

// `unused` comes first so that a default Handle{} is a free slot; closing a handle is just
// assigning one.
enum class HandleKind : uint8_t { unused, file, null, console_in, console_out, console_error };

// `data` is set for kind `file` alone, so code must check the kind before it touches it. Each
// handle has its own position, even when two are open on one file.
struct Handle {
    HandleKind kind = HandleKind::unused;
    std::shared_ptr<FileData> data;
    uint8_t drive = 0;
    uint32_t position = 0;
    uint8_t access = 0;  // low three bits of the open mode
};

// The calls it covers run from first_call up to, but not including, first_call + count. With
// first_call 5 and count 2, calls 5 and 6 fail and call 7 goes through.
struct InjectedFailure {
    int first_call;  // call number (1-based since reset) from which it applies
    int count;       // 0: for ever
    uint16_t error;
};

// The whole state in one value, whose defaults are the starting state. A field added here is
// therefore put back by reset() without further code, as long as its default is the wanted start.
struct Machine {
    std::array<Drive, DRIVE_COUNT> drives;
    uint8_t current_drive = 2;
    std::array<Handle, HANDLE_COUNT> handles;
    // Packed DOS time and date: hour 12 in the top five bits, then year field 14, month 6, day 1.
    // It stands still until set_clock moves it, so stamps in tests are predictable.
    Stamp clock{12 << 11, (14 << 9) | (6 << 5) | 1};

    // Calls per service since reset, counted by injected_error() and indexed by the enum value;
    // Service::COUNT gives the size.
    std::array<int, static_cast<size_t>(Service::COUNT)> calls{};
    std::vector<std::pair<Service, InjectedFailure>> failures;

    // In paragraphs of 16 bytes: 0x8000 of them are 524,288 bytes.
    uint32_t memory_available = 0x8000;
    // Where the next block goes. It moves only forward, so a freed segment is not handed out again
    // soon, and late use of it is noticed.
    uint16_t next_segment = 0x2000;
    std::map<uint16_t, std::vector<uint8_t>> blocks;

    std::vector<uint16_t> keys;
    // Index of the next key to hand out. Keys already read stay in the vector, so it may not pass
    // keys.size().
    size_t next_key = 0;
    int reads_past_script = 0;
    std::array<uint8_t, platform::TEXT_MEMORY_BYTES> text{};
    // Stays 0xFF until bios_set_video_mode is called, which lets a test see that no mode was set.
    // Until then the text memory holds zeros, not blanks.
    uint8_t mode = 0xFF;
    uint8_t page = 0;
    uint8_t cursor_start = 6, cursor_end = 7;
    std::array<std::array<uint8_t, 2>, platform::TEXT_PAGE_COUNT> cursor_at{};  // row, column
    std::vector<std::string> bios;

    std::string char_out;
    std::string console;
    std::string errors;
    platform::ConsoleSink sink = nullptr;
    bool critical_errors_fail = false;
    CommandHandler command_handler;
    std::vector<std::string> commands;
    std::map<std::string, std::string> environment;
    std::string program_file;
};

Drive empty_drive(int index, int disk_count) {
    Drive drive;
    drive.present = true;
    // A count of 0 or less still gives one disk, because `inserted` starts at 0 and disk_of()
    // indexes `disks` with it.
    drive.disks.resize(std::max(disk_count, 1));
    // Indexes 0 and 1 are A: and B:. The space figures are fixed answers: writing and deleting
    // files does not change them, only set_free_space does.
    bool floppy = index < 2;
    drive.space = floppy ? platform::FreeSpace{1, 2847, 512, 2847} : platform::FreeSpace{16, 32000, 512, 40000};
    return drive;
}

// The machine after reset(): the console on handles 0 to 2, one empty drive C:, current.
Machine initial_machine() {
    Machine m;
    m.handles[0].kind = HandleKind::console_in;
    m.handles[1].kind = HandleKind::console_out;
    m.handles[2].kind = HandleKind::console_error;
    // Index 2 is C:, the value current_drive starts with; the two must agree, or relative paths
    // would start on a drive that is not present.
    m.drives[2] = empty_drive(2, 1);
    return m;
}

// Filled at program start, so the first test has a working machine even before it calls reset().
Machine machine = initial_machine();

// ---- requests and injected failures --------------------------------------------------

uint16_t injected_error(Service service) {
    // Counted before the failures are looked at, so a call that is made to fail takes up a number
    // too, and so does one that later fails for its own reasons. The platform functions that use
    // this call it first, before they change anything.
    int call = ++machine.calls[static_cast<size_t>(service)];
    for (const auto& [which, failure] : machine.failures) {
        if (which != service || call < failure.first_call) continue;
        // The earliest registered failure that covers the call wins when several overlap.
        if (failure.count == 0 || call < failure.first_call + failure.count) return failure.error;
    }
    return 0;
}

Result failed(uint16_t error) { return Result{0, error}; }
Result done(uint16_t value = 0) { return Result{value, 0}; }

// ---- drives and folders --------------------------------------------------------------

int drive_index(char letter) {
    // Lower case is folded first, so 'c' and 'C' both give 2.
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') {
        ADD_FAILURE() << "fake: no drive letter '" << letter << "'";
        // The test is marked as failed but goes on, so the answer has to be an index that callers
        // can use at once; C: is there after reset().
        return 2;
    }
    return letter - 'A';
}

const std::vector<std::string>* current_directory_of(uint8_t drive) {
    // Null means that there is no such drive. dosnames::resolve receives this function as a
    // callback, and drive_select, drive_free_space and dir_current use the null as their test for
    // a present drive. An empty vector, in contrast, is a drive at its root.
    if (drive >= DRIVE_COUNT || !machine.drives[drive].present) return nullptr;
    return &machine.drives[drive].current;
}

uint16_t not_ready_error() {
    // 21 as DOS itself answers, or 150 + 2 = 152 once fail_critical_errors() has been called.
    return machine.critical_errors_fail ? CRITICAL_ERROR_BASE + CRITICAL_DRIVE_NOT_READY : ERROR_NOT_READY;
}

// The disk in a drive, or nothing with *error set when there is none.
Folder* disk_of(uint8_t drive, uint16_t* error) {
    // The drive must be present: one that is not has `inserted` 0 but no disks to index.
    Drive& d = machine.drives[drive];
    if (d.inserted < 0) {
        *error = not_ready_error();
        return nullptr;
    }
    return &d.disks[d.inserted];
}

Folder* walk(Folder* root, const std::vector<std::string>& parts) {
    // With no parts the root itself is returned. Files are not looked at, so a path that runs
    // through a file name ends in null like a missing folder.
    Folder* at = root;
    for (const std::string& part : parts) {
        auto found = at->folders.find(part);
        if (found == at->folders.end()) return nullptr;
        at = found->second.get();
    }
    return at;
}

// The folder a resolved request names (its `parts`), or nothing with *error set.
Folder* folder_of(const dosnames::Resolved& where, uint16_t* error) {
    // The resolver's own error goes first, since the other fields mean nothing then. On success
    // *error is left as it was. `where.last` is not looked up here; that is for the caller, who
    // knows whether the name must exist.
    if (where.error) {
        *error = where.error;
        return nullptr;
    }
    Folder* disk = disk_of(where.drive, error);
    if (disk == nullptr) return nullptr;
    Folder* folder = walk(disk, where.parts);
    if (folder == nullptr) *error = platform::ERROR_PATH_NOT_FOUND;
    return folder;
}

dosnames::Resolved resolve(const char* path, dosnames::Naming naming, bool creating = false) {
    // Supplies the machine's current drive and directories, so that tests and the program under
    // test read a relative path in the same way.
    return dosnames::resolve(path, machine.current_drive, current_directory_of, naming, creating);
}

// Setup helpers: a DOS path with a drive, folders made as needed.
struct SetupPlace {
    Folder* folder;
    std::string name;
    uint8_t drive;
};

SetupPlace setup_place(std::string_view path, int disk = -2) {
    std::string text(path);
    dosnames::Resolved where = resolve(text.c_str(), dosnames::Naming::file, true);
    // Presence is checked here as well as the error, because the code below indexes the drive's
    // disks directly instead of going through folder_of().
    if (where.error || !machine.drives[where.drive].present) {
        ADD_FAILURE() << "fake: cannot place \"" << text << "\" (error " << where.error << ")";
        return {nullptr, {}, 0};
    }
    Drive& drive = machine.drives[where.drive];
    // -2 stands for whichever disk is inserted. It cannot be -1, which already means an empty
    // drive and is refused just below.
    int which = disk == -2 ? drive.inserted : disk;
    if (which < 0 || which >= static_cast<int>(drive.disks.size())) {
        ADD_FAILURE() << "fake: no disk " << which << " for \"" << text << "\"";
        return {nullptr, {}, 0};
    }
    Folder* at = &drive.disks[which];
    for (const std::string& part : where.parts) {
        // operator[] adds a null entry for a new name, which is filled at once so that walk()
        // never meets a null folder. For C:\A\B\F.TXT this makes A and B and returns B with the
        // name F.TXT; the file itself is left to the caller.
        auto& slot = at->folders[part];
        if (!slot) slot = std::make_unique<Folder>();
        at = slot.get();
    }
    return {at, where.last, where.drive};
}

std::shared_ptr<FileData> setup_file(std::string_view path) {
    std::string text(path);
    // Looks at the inserted disk and counts no service call, so a test can inspect files without
    // shifting the numbering of its injected failures. Any trouble, from a bad path to an empty
    // drive, comes back as null without failing the test.
    dosnames::Resolved where = resolve(text.c_str(), dosnames::Naming::file);
    uint16_t error = 0;
    Folder* folder = folder_of(where, &error);
    if (folder == nullptr) return nullptr;
    auto found = folder->files.find(where.last);
    return found == folder->files.end() ? nullptr : found->second;
}

// ---- handles -------------------------------------------------------------------------

Handle* handle_of(uint16_t handle) {
    // Null for a number out of range as well as for a closed handle, so callers need one check for
    // both.
    if (handle >= HANDLE_COUNT || machine.handles[handle].kind == HandleKind::unused) return nullptr;
    return &machine.handles[handle];
}

int free_handle() {
    // The lowest free number, as DOS gives it. With the console on 0 to 2 the first file gets 3;
    // after handle 1 is closed, the next open gets 1, which is how redirection works.
    for (int i = 0; i < HANDLE_COUNT; ++i)
        if (machine.handles[i].kind == HandleKind::unused) return i;
    return -1;
}

Result open_device(dosnames::Device device, uint8_t access) {
    int slot = free_handle();
    if (slot < 0) return failed(platform::ERROR_TOO_MANY_OPEN_FILES);
    Handle& h = machine.handles[slot];
    h = Handle{};
    // A console opened by name is console_out even when opened for reading; read_into() answers 0
    // bytes for it, as for each kind that is not a file.
    h.kind = device == dosnames::Device::console ? HandleKind::console_out : HandleKind::null;
    h.access = access;
    return done(static_cast<uint16_t>(slot));
}

void console_write(HandleKind kind, const uint8_t* bytes, uint16_t count) {
    if (kind == HandleKind::console_error) {
        // Error output goes past the sink, so it can be checked apart from captured output. With a
        // sink set, the bytes go there instead of to `console`, not to both.
        machine.errors.append(reinterpret_cast<const char*>(bytes), count);
    } else if (machine.sink != nullptr) {
        machine.sink(bytes, count);
    } else {
        machine.console.append(reinterpret_cast<const char*>(bytes), count);
    }
}

Result read_into(uint16_t handle, uint8_t* buffer, uint16_t count) {
    Handle* h = handle_of(handle);
    if (h == nullptr) return failed(platform::ERROR_INVALID_HANDLE);
    if (h->kind != HandleKind::file) return done(0);  // devices: nothing to read here
    if (h->access == platform::OPEN_WRITE) return failed(platform::ERROR_ACCESS_DENIED);
    const std::vector<uint8_t>& bytes = h->data->bytes;
    // The position may lie beyond the end after a seek, and a plain subtraction would then wrap to
    // a huge count. With 10 bytes, position 8 and count 512, 2 bytes are read; the next read
    // succeeds with 0, which is how the end of file shows.
    uint32_t available = h->position < bytes.size() ? static_cast<uint32_t>(bytes.size()) - h->position : 0;
    uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(count, available));
    if (n) std::memcpy(buffer, bytes.data() + h->position, n);
    h->position += n;
    return done(n);
}

Result write_from(uint16_t handle, const uint8_t* buffer, uint16_t count) {
    Handle* h = handle_of(handle);
    if (h == nullptr) return failed(platform::ERROR_INVALID_HANDLE);
    // Devices are dealt with before the access check, so the mode they were opened with does not
    // limit writes to them.
    switch (h->kind) {
        case HandleKind::null: return done(count);
        case HandleKind::console_in:
        case HandleKind::console_out:
        case HandleKind::console_error: console_write(h->kind, buffer, count); return done(count);
        default: break;
    }
    if (h->access == platform::OPEN_READ) return failed(platform::ERROR_ACCESS_DENIED);
    std::vector<uint8_t>& bytes = h->data->bytes;
    // Stamped on each write that gets this far, even one that delivers nothing. A stamp given by
    // file_set_time is lost if the program writes again afterwards.
    h->data->time = machine.clock.time;
    h->data->date = machine.clock.date;
    if (count == 0) {  // DOS: a write of nothing sets the file's end at the pointer
        bytes.resize(h->position);
        return done(0);
    }
    Drive& drive = machine.drives[h->drive];
    uint16_t n = count;
    if (drive.writes_limited) {
        // A full disk is a success with a short count, as in DOS, not an error. With an allowance
        // of 100, three writes of 60 bytes deliver 60, 40 and 0, so a program must compare the
        // count to notice.
        n = static_cast<uint16_t>(std::min<uint32_t>(count, drive.write_allowance));
        drive.write_allowance -= n;
    }
    if (n == 0) return done(0);
    // Grows the file only when the write reaches past its end. After a seek beyond the end the gap
    // is filled with zeros: size 10, position 20 and 5 bytes give size 25.
    if (bytes.size() < h->position + n) bytes.resize(h->position + n);
    std::memcpy(bytes.data() + h->position, buffer, n);
    h->position += n;
    return done(n);
}

std::string hex_byte(unsigned value) {
    // Two digits and the terminator. The mask keeps a wider value, such as a whole key word, from
    // needing more room.
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

void record(std::string call) { machine.bios.push_back(std::move(call)); }

uint32_t cell_offset(uint8_t page, int column, int row) {
    // Two bytes per cell, character then attribute: column 3 of row 0 on page 0 is at 6, its
    // attribute at 7. Nothing is clamped, so a column past the right edge falls in the next row,
    // and callers compare the result with TEXT_MEMORY_BYTES.
    return page * platform::TEXT_PAGE_BYTES + (row * platform::TEXT_COLUMNS + column) * 2;
}

}  // namespace

// ---- setup and inspection --------------------------------------------------------------

void reset() { machine = initial_machine(); }

void add_drive(char letter, int disk_count) {
    int index = drive_index(letter);
    // Replaces a drive that is already there, with its files, current directory and write limit.
    machine.drives[index] = empty_drive(index, disk_count);
}

void change_disk(char letter, int disk) {
    Drive& drive = machine.drives[drive_index(letter)];
    // -1 is allowed and takes the disk out. Handles open on the old disk go on working, because
    // they hold the file data themselves.
    if (disk < -1 || disk >= static_cast<int>(drive.disks.size())) {
        ADD_FAILURE() << "fake: drive " << letter << ": has no disk " << disk;
        return;
    }
    drive.inserted = disk;
    drive.current.clear();  // a new disk is read from its root
}

int current_disk(char letter) {
    return machine.drives[drive_index(letter)].inserted;
}

void set_free_space(char letter, platform::FreeSpace space) {
    machine.drives[drive_index(letter)].space = space;
}

void put_file(std::string_view path, std::string_view bytes, uint16_t time, uint16_t date) {
    SetupPlace place = setup_place(path);
    if (place.folder == nullptr) return;
    // Puts a new FileData in place of any old one, read-only or not. A handle still open on the
    // old file keeps the old bytes, unlike with file_create, which empties the shared data.
    auto data = std::make_shared<FileData>();
    data->bytes.assign(bytes.begin(), bytes.end());
    data->time = time;
    data->date = date;
    place.folder->files[place.name] = data;
}

void put_file_on_disk(char letter, int disk, std::string_view path, std::string_view bytes) {
    // `path` comes without a drive, which is put in front here. The disk need not be the inserted
    // one, so a test can prepare several disks before it changes them.
    std::string full = std::string(1, letter) + ":" + std::string(path);
    SetupPlace place = setup_place(full, disk);
    if (place.folder == nullptr) return;
    auto data = std::make_shared<FileData>();
    data->bytes.assign(bytes.begin(), bytes.end());
    place.folder->files[place.name] = data;
}

void make_dirs(std::string_view path) {
    // The added name makes every part of `path` a folder on the way to a file, and setup_place()
    // creates those. No file X is made.
    std::string with_file = std::string(path) + "\\X";
    setup_place(with_file);
}

void set_read_only(std::string_view path, bool read_only) {
    std::shared_ptr<FileData> data = setup_file(path);
    if (data == nullptr) {
        ADD_FAILURE() << "fake: no file \"" << path << "\" to make read-only";
        return;
    }
    // Checked when a file is created over, opened for writing or deleted. A handle already open
    // for writing is not affected, and file_rename does not look at it.
    data->read_only = read_only;
}

std::optional<std::string> file_bytes(std::string_view path) {
    std::shared_ptr<FileData> data = setup_file(path);
    // No value means no such file; an empty file gives an empty string.
    if (data == nullptr) return std::nullopt;
    return std::string(data->bytes.begin(), data->bytes.end());
}

bool file_exists(std::string_view path) { return setup_file(path) != nullptr; }

bool dir_exists(std::string_view path) {
    std::string text(path);
    uint16_t error = 0;
    return folder_of(resolve(text.c_str(), dosnames::Naming::directory), &error) != nullptr;
}

std::vector<std::string> dir_list(std::string_view path) {
    std::string text(path);
    uint16_t error = 0;
    Folder* folder = folder_of(resolve(text.c_str(), dosnames::Naming::directory), &error);
    std::vector<std::string> names;
    // A missing folder and an empty one both give an empty list; dir_exists() tells them apart.
    if (folder == nullptr) return names;
    for (const auto& [name, sub] : folder->folders) names.push_back(name + "\\");
    for (const auto& [name, data] : folder->files) names.push_back(name);
    // Sorted with the backslash already added, so it counts in the order: a folder A and a file AB
    // come out as "AB", "A\", since B sorts before the backslash.
    std::sort(names.begin(), names.end());
    return names;
}

Stamp file_stamp(std::string_view path) {
    std::shared_ptr<FileData> data = setup_file(path);
    if (data == nullptr) {
        ADD_FAILURE() << "fake: no file \"" << path << "\"";
        return {0, 0};
    }
    return {data->time, data->date};
}

void set_clock(uint16_t time, uint16_t date) {
    machine.clock = {time, date};
}

int open_file_count() {
    int count = 0;
    // Starts at 3, so what handles 0 to 2 hold is not counted. A device opened by name on a later
    // handle counts like a file.
    for (int i = 3; i < HANDLE_COUNT; ++i) count += machine.handles[i].kind != HandleKind::unused;
    return count;
}

void fail_call(Service service, int nth, uint16_t error, int count) {
    // `nth` counts from now, not from reset: after 3 calls, nth 1 means call 4, the very next one.
    int first = machine.calls[static_cast<size_t>(service)] + nth;
    machine.failures.push_back({service, InjectedFailure{first, count, error}});
}

int call_count(Service service) {
    return machine.calls[static_cast<size_t>(service)];
}

void limit_writes(char letter, uint32_t bytes) {
    Drive& drive = machine.drives[drive_index(letter)];
    drive.writes_limited = true;
    // One budget for all files on the drive, replacing what was left of an earlier one. Deleting
    // files gives nothing back.
    drive.write_allowance = bytes;
}

void set_memory_available(uint32_t paragraphs) {
    // Sets what is still free. Blocks already handed out are not deducted, and freeing them later
    // adds to this figure.
    machine.memory_available = paragraphs;
}

std::vector<uint8_t>* memory_block(uint16_t segment) {
    auto found = machine.blocks.find(segment);
    // The pointer stays good while other blocks come and go, until this block is freed or the
    // machine is reset.
    return found == machine.blocks.end() ? nullptr : &found->second;
}

void push_keys(std::initializer_list<uint16_t> keys) {
    // Added behind the keys not yet read, so a script can be built up in several calls. In each
    // word the high byte is the scan code and the low byte the character, as in 0x011B for Esc.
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
        // A cell may add more than one byte, as UTF-8 does for box characters, so a line's size()
        // is not always `width`.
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
    // The raw code page bytes, one per cell, so a position in the string is the column.
    return picture(0, 0, platform::TEXT_COLUMNS, platform::TEXT_ROWS,
                   [page](int column, int row) { return std::string(1, static_cast<char>(cell_character(page, column, row))); });
}

std::vector<std::string> page_text_utf8(uint8_t page) {
    return text_picture(page, 0, 0, platform::TEXT_COLUMNS, platform::TEXT_ROWS);
}

uint8_t cell_character(uint8_t page, int column, int row) {
    uint32_t at = cell_offset(page, column, row);
    // 0 for a place outside the text memory, instead of a test failure.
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

Cursor cursor(uint8_t page) {
    // The shape is shared by all pages while each page keeps its own position. An unknown page
    // gets the shape with row and column 0.
    Cursor out{machine.cursor_start, machine.cursor_end, 0, 0};
    if (page < platform::TEXT_PAGE_COUNT) {
        out.row = machine.cursor_at[page][0];
        out.column = machine.cursor_at[page][1];
    }
    return out;
}

const std::vector<std::string>& bios_calls() {
    // A live reference: calls made later appear in it, and clear_bios_calls() empties it.
    return machine.bios;
}

void clear_bios_calls() {
    machine.bios.clear();
}

const std::string& char_out_bytes() {
    return machine.char_out;
}

const std::string& console_output() {
    return machine.console;
}

const std::string& error_output() {
    return machine.errors;
}

platform::ConsoleSink console_sink() {
    return machine.sink;
}

bool critical_errors_failed() {
    return machine.critical_errors_fail;
}

void on_command(CommandHandler handler) {
    // The handler plays the child program. While none is set, run_command_interpreter answers that
    // the file is not found.
    machine.command_handler = std::move(handler);
}

const std::vector<std::string>& commands_run() {
    return machine.commands;
}

void set_env(const std::string& name, const std::string& value) {
    machine.environment[name] = value;
}

void unset_env(const std::string& name) {
    machine.environment.erase(name);
}

void set_program_file(const std::string& dos_path) { machine.program_file = dos_path; }

int run_program(int (*entry)(int, char**), const std::vector<std::string>& args) {
    // A copy, because main-style code receives writable char pointers. It must not change size
    // once the pointers are taken, or they would dangle.
    std::vector<std::string> storage(args);
    std::vector<char*> argv;
    for (std::string& arg : storage) argv.push_back(arg.data());
    // The closing null that argv must have; it is not part of the count, which comes from
    // `storage`.
    argv.push_back(nullptr);
    try {
        // Both ways out give the exit code: a plain return, or the ProgramExit thrown by
        // program_exit() and by a runaway key loop. Handles are not closed afterwards, so
        // open_file_count() can show what the program left open.
        return entry(static_cast<int>(storage.size()), argv.data());
    } catch (const ProgramExit& exit) {
        return exit.code;
    }
}

}  // namespace fake

// ---- platform.h -------------------------------------------------------------------------

namespace platform {

using fake::Service;
using namespace fake;  // the module's internals above

Result file_create(const char* path) {
    if (uint16_t e = injected_error(Service::file_create)) return failed(e);
    dosnames::Resolved where = resolve(path, dosnames::Naming::file, true);
    uint16_t error = 0;
    Folder* folder = folder_of(where, &error);
    if (folder == nullptr) return failed(error);
    // Tested after the folder was found: a device name in a folder that does not exist fails with
    // the folder's error.
    if (dosnames::Device device = dosnames::device_of(where.last); device != dosnames::Device::none)
        return open_device(device, OPEN_READ_WRITE);
    if (folder->folders.count(where.last)) return failed(ERROR_ACCESS_DENIED);
    // operator[] leaves a null entry when the name is new. Each way out from here must either fill
    // it or erase it, as other code follows the pointers in `files` without a check.
    std::shared_ptr<FileData>& data = folder->files[where.last];
    if (data && data->read_only) return failed(ERROR_ACCESS_DENIED);
    // A handle is secured before anything is emptied, so a create that fails for want of one
    // leaves an existing file's contents as they were.
    int slot = free_handle();
    if (slot < 0) {
        if (!data) folder->files.erase(where.last);
        return failed(ERROR_TOO_MANY_OPEN_FILES);
    }
    if (!data) data = std::make_shared<FileData>();
    data->bytes.clear();  // replaces the file: handles still open on it see it emptied
    data->time = machine.clock.time;
    data->date = machine.clock.date;
    Handle& h = machine.handles[slot];
    h = Handle{HandleKind::file, data, where.drive, 0, OPEN_READ_WRITE};
    return done(static_cast<uint16_t>(slot));
}

// One file is one FileData, whatever the path that reached it.
bool file_is_own_input(const char* path, const char* input_path) {
    // Compares pointers, not path texts, so a relative and a full path to one file count as equal.
    // A target that does not exist yet overwrites nothing and gives false.
    std::shared_ptr<FileData> target = path != nullptr ? setup_file(path) : nullptr;
    if (target == nullptr) return false;
    if (input_path != nullptr && setup_file(input_path) == target) return true;
    // The running program's own file counts as an input too, provided set_program_file has named
    // it.
    return !machine.program_file.empty() && setup_file(machine.program_file) == target;
}

Result file_open(const char* path, uint8_t access) {
    if (uint16_t e = injected_error(Service::file_open)) return failed(e);
    // The low three bits are the access mode; the sharing bits above them are dropped, so 0x42
    // becomes 2.
    uint8_t mode = access & 0x07;
    if (mode > OPEN_READ_WRITE) return failed(ERROR_INVALID_ACCESS);
    dosnames::Resolved where = resolve(path, dosnames::Naming::file);
    uint16_t error = 0;
    Folder* folder = folder_of(where, &error);
    if (folder == nullptr) return failed(error);
    if (dosnames::Device device = dosnames::device_of(where.last); device != dosnames::Device::none)
        return open_device(device, mode);
    if (folder->folders.count(where.last)) return failed(ERROR_ACCESS_DENIED);
    auto found = folder->files.find(where.last);
    if (found == folder->files.end()) return failed(ERROR_FILE_NOT_FOUND);
    // Opening for writing or for both is refused on a read-only file; plain reading is allowed.
    if (mode != OPEN_READ && found->second->read_only) return failed(ERROR_ACCESS_DENIED);
    int slot = free_handle();
    if (slot < 0) return failed(ERROR_TOO_MANY_OPEN_FILES);
    machine.handles[slot] = Handle{HandleKind::file, found->second, where.drive, 0, mode};
    return done(static_cast<uint16_t>(slot));
}

Result file_read(uint16_t handle, void* buffer, uint16_t count) {
    if (uint16_t e = injected_error(Service::file_read)) return failed(e);
    return read_into(handle, static_cast<uint8_t*>(buffer), count);
}

Result file_write(uint16_t handle, const void* buffer, uint16_t count) {
    if (uint16_t e = injected_error(Service::file_write)) return failed(e);
    return write_from(handle, static_cast<const uint8_t*>(buffer), count);
}

Result file_seek(uint16_t handle, int32_t offset, uint8_t origin, uint32_t* new_position) {
    if (uint16_t e = injected_error(Service::file_seek)) return failed(e);
    Handle* h = handle_of(handle);
    if (h == nullptr) return failed(ERROR_INVALID_HANDLE);
    if (origin > SEEK_FROM_END) return failed(ERROR_INVALID_FUNCTION);
    uint32_t base = 0;
    if (h->kind == HandleKind::file) {
        if (origin == SEEK_FROM_CURRENT) base = h->position;
        if (origin == SEEK_FROM_END) base = static_cast<uint32_t>(h->data->bytes.size());
        // A negative offset works through the wrap: position 10 with offset -4 adds 0xFFFFFFFC and
        // gives 6. Going beyond the end is allowed and does not change the file's size.
        h->position = base + static_cast<uint32_t>(offset);  // DOS keeps the pointer modulo 2^32
    }
    uint32_t position = h->kind == HandleKind::file ? h->position : 0;
    if (new_position) *new_position = position;
    // The result holds just the low 16 bits: position 0x12345 comes back as 0x2345. A caller with
    // larger files needs new_position, which is not written when the seek fails.
    return done(static_cast<uint16_t>(position));
}

Result file_close(uint16_t handle) {
    // An injected failure returns before the slot is cleared, so the handle is still open
    // afterwards.
    if (uint16_t e = injected_error(Service::file_close)) return failed(e);
    Handle* h = handle_of(handle);
    if (h == nullptr) return failed(ERROR_INVALID_HANDLE);
    *h = Handle{};
    return done();
}

Result file_get_time(uint16_t handle, uint16_t* time, uint16_t* date) {
    if (uint16_t e = injected_error(Service::file_get_time)) return failed(e);
    Handle* h = handle_of(handle);
    if (h == nullptr) return failed(ERROR_INVALID_HANDLE);
    // A device has no stamp of its own and answers with the current clock.
    Stamp stamp = h->kind == HandleKind::file ? Stamp{h->data->time, h->data->date} : machine.clock;
    if (time) *time = stamp.time;
    if (date) *date = stamp.date;
    return done();
}

Result file_set_time(uint16_t handle, uint16_t time, uint16_t date) {
    if (uint16_t e = injected_error(Service::file_set_time)) return failed(e);
    Handle* h = handle_of(handle);
    if (h == nullptr) return failed(ERROR_INVALID_HANDLE);
    if (h->kind == HandleKind::file) {  // devices keep no date
        h->data->time = time;
        h->data->date = date;
    }
    return done();
}

Result file_delete(const char* path) {
    if (uint16_t e = injected_error(Service::file_delete)) return failed(e);
    dosnames::Resolved where = resolve(path, dosnames::Naming::file);
    uint16_t error = 0;
    Folder* folder = folder_of(where, &error);
    if (folder == nullptr) return failed(error);
    // A folder or device name is refused as access denied rather than reported as not found.
    if (folder->folders.count(where.last) || dosnames::device_of(where.last) != dosnames::Device::none)
        return failed(ERROR_ACCESS_DENIED);
    auto found = folder->files.find(where.last);
    if (found == folder->files.end()) return failed(ERROR_FILE_NOT_FOUND);
    if (found->second->read_only) return failed(ERROR_ACCESS_DENIED);
    // Drops the folder's share alone; a handle still open on the file can go on reading and
    // writing it.
    folder->files.erase(found);
    return done();
}

Result file_rename(const char* old_path, const char* new_path) {
    if (uint16_t e = injected_error(Service::file_rename)) return failed(e);
    dosnames::Resolved from = resolve(old_path, dosnames::Naming::file);
    dosnames::Resolved to = resolve(new_path, dosnames::Naming::file, true);
    uint16_t error = 0;
    Folder* from_folder = folder_of(from, &error);
    if (from_folder == nullptr) return failed(error);
    auto file = from_folder->files.find(from.last);
    auto folder = from_folder->folders.find(from.last);
    // The source is checked before the target, so a missing file is reported as such even when the
    // target path is bad too.
    if (file == from_folder->files.end() && folder == from_folder->folders.end())
        return failed(ERROR_FILE_NOT_FOUND);
    // Drives are compared only when the target resolved; a bad target goes on to folder_of(),
    // which reports its own error.
    if (to.error == 0 && to.drive != from.drive) return failed(ERROR_NOT_SAME_DEVICE);
    Folder* to_folder = folder_of(to, &error);
    if (to_folder == nullptr) return failed(error);
    // An existing target is not replaced. This also refuses renaming something to the name it
    // already has.
    if (to_folder->files.count(to.last) || to_folder->folders.count(to.last) ||
        dosnames::device_of(to.last) != dosnames::Device::none)
        return failed(ERROR_ACCESS_DENIED);
    if (file != from_folder->files.end()) {
        // The pointer is copied before the erase, which would destroy it with the map entry. As
        // the same FileData moves over, its stamp, read-only mark and open handles stay with it.
        std::shared_ptr<FileData> data = file->second;
        from_folder->files.erase(file);
        to_folder->files[to.last] = data;
        return done();
    }
    if (to_folder != from_folder) return failed(ERROR_ACCESS_DENIED);  // a folder is renamed in place only
    // Ownership is taken out first; erasing the entry while it still held the folder would delete
    // the whole tree below it.
    std::unique_ptr<Folder> moved = std::move(folder->second);
    from_folder->folders.erase(folder);
    from_folder->folders[to.last] = std::move(moved);
    return done();
}

Result find_first(const char* pattern, uint16_t attributes, FoundFile* found) {
    if (uint16_t e = injected_error(Service::find_first)) return failed(e);
    dosnames::Resolved where = resolve(pattern, dosnames::Naming::pattern);
    // A file-not-found from resolving the pattern is answered as a search that matches nothing, so
    // callers have one code to test for.
    if (where.error == ERROR_FILE_NOT_FOUND) return failed(ERROR_NO_MORE_FILES);
    uint16_t error = 0;
    Folder* folder = folder_of(where, &error);
    if (folder == nullptr) return failed(error);
    struct Candidate {
        std::string name;
        uint8_t attribute;
        uint32_t size;
    };
    std::vector<Candidate> candidates;
    for (const auto& [name, data] : folder->files)
        candidates.push_back({name, static_cast<uint8_t>(ATTRIBUTE_ARCHIVE | (data->read_only ? ATTRIBUTE_READ_ONLY : 0)),
                              static_cast<uint32_t>(data->bytes.size())});
    // Folders are offered only on request. The other attribute bits do not filter: read-only files
    // are found whatever the caller asks for.
    if (attributes & ATTRIBUTE_DIRECTORY)
        for (const auto& [name, sub] : folder->folders) candidates.push_back({name, ATTRIBUTE_DIRECTORY, 0});
    // Files and folders come from two maps, so they are merged into one name order; the match
    // returned is then the same on each run.
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.name < b.name; });
    for (const Candidate& c : candidates) {
        if (!dosnames::matches_pattern(c.name, where.last)) continue;
        // `found` may be null when the caller just wants to know whether something matches.
        if (found) {
            // Clearing first ends the name with a zero, as the copy stops one byte short of the
            // field, and leaves the fields not set here at 0.
            std::memset(found, 0, sizeof *found);
            std::memcpy(found->name, c.name.c_str(), std::min<size_t>(c.name.size(), sizeof found->name - 1));
            found->attribute = c.attribute;
            found->size = c.size;
        }
        return done();
    }
    return failed(ERROR_NO_MORE_FILES);
}

Result dir_current(uint8_t drive, char* buffer) {
    if (uint16_t e = injected_error(Service::dir_current)) return failed(e);
    // Here 0 is the current drive and 1 is A:, so 3 gives index 2, C:. drive_select counts
    // differently, with 0 for A:.
    uint8_t index = drive == 0 ? machine.current_drive : static_cast<uint8_t>(drive - 1);
    const std::vector<std::string>* current = current_directory_of(index);
    if (current == nullptr) return failed(ERROR_INVALID_DRIVE);
    std::string text = dosnames::join(*current);
    std::memcpy(buffer, text.c_str(), text.size() + 1);  // at most 63 characters, see dos_names.h
    return done();
}

Result dir_change(const char* path) {
    if (uint16_t e = injected_error(Service::dir_change)) return failed(e);
    dosnames::Resolved where = resolve(path, dosnames::Naming::directory);
    uint16_t error = 0;
    if (folder_of(where, &error) == nullptr) return failed(error);
    // Sets the directory of the drive named in the path without making that drive current. The
    // folder was looked up first, so a failed change leaves the old directory in place.
    machine.drives[where.drive].current = where.parts;
    return done();
}

Result dir_make(const char* path) {
    if (uint16_t e = injected_error(Service::dir_make)) return failed(e);
    dosnames::Resolved where = resolve(path, dosnames::Naming::directory);
    if (where.error) return failed(where.error);
    if (where.parts.empty()) return failed(ERROR_ACCESS_DENIED);  // the root is always there
    // The last part is the new name and the rest its parent: for C:\A\B, B is made in A. The copy
    // is needed because the part is removed next. A missing A is an error here, while
    // setup_place() would create it.
    std::string name = where.parts.back();
    where.parts.pop_back();
    uint16_t error = 0;
    Folder* parent = folder_of(where, &error);
    if (parent == nullptr) return failed(error);
    if (parent->folders.count(name) || parent->files.count(name)) return failed(ERROR_ACCESS_DENIED);
    parent->folders[name] = std::make_unique<Folder>();
    return done();
}

uint8_t drive_current() {
    return machine.current_drive;
}

uint8_t drive_select(uint8_t drive) {
    // An absent drive is ignored and the return value is the same either way, so a caller learns
    // whether it worked by asking drive_current().
    if (current_directory_of(drive) != nullptr) machine.current_drive = drive;
    return LAST_DRIVE_COUNT;
}

FreeSpace drive_free_space(uint8_t drive) {
    uint8_t index = drive == 0 ? machine.current_drive : static_cast<uint8_t>(drive - 1);
    // An absent drive and an empty one get the same answer, 0xFFFF in the first field, which is
    // how DOS marks an invalid drive.
    if (current_directory_of(index) == nullptr || machine.drives[index].inserted < 0)
        return FreeSpace{0xFFFF, 0, 0, 0};
    return machine.drives[index].space;
}

Result memory_allocate(uint16_t paragraphs) {
    if (uint16_t e = injected_error(Service::memory_allocate)) return failed(e);
    if (paragraphs > machine.memory_available) return Result{0, ERROR_NOT_ENOUGH_MEMORY};
    machine.memory_available -= paragraphs;
    uint16_t segment = machine.next_segment;
    // Asking for 0x10 paragraphs at 0x2000 returns 0x2000 and moves on to 0x2011. The extra one
    // also gives a block of 0 paragraphs a segment of its own; it is not charged to
    // memory_available.
    machine.next_segment = static_cast<uint16_t>(machine.next_segment + paragraphs + 1);  // + its arena header
    machine.blocks[segment].assign(static_cast<size_t>(paragraphs) * 16, 0);
    return done(segment);
}

void memory_free(uint16_t segment) {
    auto found = machine.blocks.find(segment);
    if (found == machine.blocks.end()) {
        ADD_FAILURE() << "fake: memory_free of segment " << segment << ", which is not allocated";
        return;
    }
    // A block's size is a multiple of 16, so the division returns exactly the paragraphs that were
    // taken.
    machine.memory_available += static_cast<uint32_t>(found->second.size() / 16);
    machine.blocks.erase(found);
}

// A far transfer must stay inside its block: on DOS it would run over whatever follows.
static std::vector<uint8_t>* far_block(uint16_t segment, uint16_t count) {
    std::vector<uint8_t>* block = memory_block(segment);
    if (block == nullptr) {
        ADD_FAILURE() << "fake: far transfer with segment " << segment << ", which is not allocated";
        return nullptr;
    }
    // Transfers begin at the start of the block, so its size is the whole limit: a block of 2
    // paragraphs takes 32 bytes, and 33 fail the test.
    if (count > block->size()) {
        ADD_FAILURE() << "fake: far transfer of " << count << " bytes into a block of " << block->size();
        return nullptr;
    }
    return block;
}

Result file_read_far(uint16_t handle, uint16_t segment, uint16_t count) {
    // Far transfers have their own service number; a failure injected for file_read does not touch
    // them, nor do they shift its count.
    if (uint16_t e = injected_error(Service::file_read_far)) return failed(e);
    std::vector<uint8_t>* block = far_block(segment, count);
    if (block == nullptr) return failed(ERROR_INVALID_BLOCK);
    return read_into(handle, block->data(), count);
}

Result file_write_far(uint16_t handle, uint16_t segment, uint16_t count) {
    if (uint16_t e = injected_error(Service::file_write_far)) return failed(e);
    std::vector<uint8_t>* block = far_block(segment, count);
    if (block == nullptr) return failed(ERROR_INVALID_BLOCK);
    return write_from(handle, block->data(), count);
}

void char_out(uint8_t character) {
    // Collected apart from console output, and not passed to the sink.
    machine.char_out += static_cast<char>(character);
}

bool env_get(const char* name, char* out, uint16_t capacity) {
    auto found = machine.environment.find(name);
    if (found == machine.environment.end()) return false;
    // With no room at all, the answer is just whether the name exists, and `out` is not touched.
    if (capacity == 0) return true;
    // One byte is kept for the terminator: capacity 4 and the value ABCDE give ABC. The result is
    // true all the same, so a cut value is not reported.
    size_t n = std::min<size_t>(found->second.size(), capacity - 1u);
    std::memcpy(out, found->second.data(), n);
    out[n] = '\0';
    return true;
}

Result run_command_interpreter(const char* command) {
    if (uint16_t e = injected_error(Service::run_command_interpreter)) return failed(e);
    // Noted before the handler is looked for, so commands_run() also shows commands nobody
    // answered. Those stopped by an injected failure do not appear.
    machine.commands.push_back(command);
    if (!machine.command_handler) return failed(ERROR_FILE_NOT_FOUND);
    std::array<bool, HANDLE_COUNT> open_before;
    // Remembers which handles the caller had open, so that the clean-up below closes only those
    // the command added.
    for (int i = 0; i < HANDLE_COUNT; ++i) open_before[i] = machine.handles[i].kind != HandleKind::unused;
    int code = 0;
    try {
        code = machine.command_handler(command);
    } catch (const ProgramExit& exit) {
        // A ProgramExit thrown in the handler ends the child alone; uncaught, it would end the
        // calling program too.
        code = exit.code;
    }
    for (int i = 0; i < HANDLE_COUNT; ++i)  // DOS closes what the child left open
        if (!open_before[i]) machine.handles[i] = Handle{};
    // Exit codes have 8 bits: 256 arrives as 0 and -1 as 255.
    return done(static_cast<uint16_t>(code & 0xFF));
}

void set_child_console_sink(ConsoleSink sink) {
    // While set, it receives all ordinary console output, the calling program's included; null
    // sends output back to `console`.
    machine.sink = sink;
}

void fail_critical_errors() {
    // Stays on until reset(); it changes the error that an empty drive gives.
    machine.critical_errors_fail = true;
}

// Leaves by exception, so destructors run on the way to run_program(). Code in between that
// catches everything would swallow the exit.
[[noreturn]] void program_exit(uint8_t code) { throw ProgramExit{code}; }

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
    // A page out of range is still logged, but moves no cursor.
    if (page < TEXT_PAGE_COUNT) machine.cursor_at[page] = {row, column};
}

void bios_select_page(uint8_t page) {
    record("select_page " + std::to_string(page));
    if (page < TEXT_PAGE_COUNT) machine.page = page;
}

uint16_t bios_read_key() {
    uint16_t key = 0x011B;
    if (machine.next_key < machine.keys.size()) {
        key = machine.keys[machine.next_key++];
    } else if (++machine.reads_past_script > KEY_READS_AFTER_SCRIPT) {
        throw ProgramExit{255};  // a loop that ignores Esc would never end otherwise
    } else if (machine.reads_past_script == 1) {
        ADD_FAILURE() << "fake: bios_read_key after the key script ran out (answering Esc)";
    }
    // The key is logged as four hex digits, so Esc reads "read_key 011B".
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
    // Computed in 32 bits, as an offset plus a length may not fit in 16.
    uint32_t bytes = cell_count * 2u;
    uint32_t end = std::max<uint32_t>(target_offset, source_offset) + bytes;
    // Measured from the larger offset, so neither side runs over: if that offset is 10 bytes
    // before the end, 8 cells are cut from 16 bytes to 10. An offset beyond the end cuts it to 0.
    // memmove allows the overlap that scrolling causes.
    if (end > TEXT_MEMORY_BYTES) bytes -= std::min(bytes, end - TEXT_MEMORY_BYTES);  // cut at the end of the pages
    if (bytes) std::memmove(&machine.text[target_offset], &machine.text[source_offset], bytes);
}

void text_fill(uint16_t offset, uint8_t character, uint8_t attribute, uint16_t cell_count) {
    // The test on at + 1 stops the fill before a cell whose attribute would lie outside, so
    // character and attribute are written together or not at all.
    for (uint32_t at = offset, n = 0; n < cell_count && at + 1 < TEXT_MEMORY_BYTES; ++n, at += 2) {
        machine.text[at] = character;
        machine.text[at + 1] = attribute;
    }
}

}  // namespace platform
