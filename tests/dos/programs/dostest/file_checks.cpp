// Files, directories and drives through the platform layer, on the drive DOSTEST runs
// from (C: in the tests).
#include "checks.h"
#include "request_spy.h"
#include "platform/platform.h"
#include "platform/runtime.h"

using namespace platform;

namespace {

constexpr uint16_t PATTERN_BYTES = 1000;

uint8_t pattern_byte(uint32_t i) { return static_cast<uint8_t>(i * 7 + (i >> 8)); }

void fill_pattern(uint8_t* buffer, uint16_t count, uint32_t first) {
    for (uint16_t i = 0; i < count; ++i) buffer[i] = pattern_byte(first + i);
}

uint8_t buffer[PATTERN_BYTES];

}  // namespace

// WRITTEN.DAT stays behind for dostest.sh: 1000 bytes of the pattern, cut to 500.
void check_files() {
    Result created = file_create("WRITTEN.DAT");
    check(created.ok(), "file_create");
    if (!created.ok()) return;
    uint16_t handle = created.value;
    fill_pattern(buffer, PATTERN_BYTES, 0);
    check_equal(file_write(handle, buffer, PATTERN_BYTES).value, PATTERN_BYTES, "file_write count");

    uint32_t position = 1;
    check(file_seek(handle, 0, SEEK_FROM_START, &position).ok() && position == 0, "file_seek to the start");
    memset(buffer, 0, sizeof buffer);
    check_equal(file_read(handle, buffer, PATTERN_BYTES).value, PATTERN_BYTES, "file_read count");
    bool same = true;
    for (uint16_t i = 0; i < PATTERN_BYTES; ++i) same = same && buffer[i] == pattern_byte(i);
    check(same, "file_read gives back what was written");
    check_equal(file_read(handle, buffer, 10).value, 0, "file_read at the end gives 0");

    check(file_seek(handle, -500, SEEK_FROM_END, &position).ok() && position == 500,
          "file_seek back from the end (negative offset)");
    check(file_write(handle, buffer, 0).ok(), "file_write of 0 bytes");
    check(file_seek(handle, 0, SEEK_FROM_END, &position).ok() && position == 500,
          "a write of 0 bytes cuts the file there");
    check(file_close(handle).ok(), "file_close");
    check_equal(file_close(handle).error, ERROR_INVALID_HANDLE, "closing twice: invalid handle");

    check(file_rename("WRITTEN.DAT", "RENAMED.DAT").ok(), "file_rename");
    FoundFile found{};
    check(find_first("RENAMED.DAT", 0, &found).ok(), "find_first finds the renamed file");
    check_text(found.name, "RENAMED.DAT", "find_first: the name");
    check_equal(found.size, 500, "find_first: the size");
    Result other = file_create("OTHER.DAT");
    file_close(other.value);
    check(!file_rename("RENAMED.DAT", "OTHER.DAT").ok(), "file_rename onto an existing file fails");
    check(file_delete("OTHER.DAT").ok(), "file_delete");
    check(file_rename("RENAMED.DAT", "WRITTEN.DAT").ok(), "file_rename back");

    check_equal(find_first("OTHER.DAT", 0, &found).error, ERROR_NO_MORE_FILES,
                "find_first of a deleted file: no more files");
    check_equal(file_open("MISSING.DAT", OPEN_READ).error, ERROR_FILE_NOT_FOUND,
                "file_open of a missing file: file not found");
    check_equal(file_create("NODIR\\NEW.DAT").error, ERROR_PATH_NOT_FOUND,
                "file_create in a missing directory: path not found");
    check_equal(file_delete("MISSING.DAT").error, ERROR_FILE_NOT_FOUND, "file_delete of a missing file");
}

void check_directories_and_drives() {
    check(dir_make("SUBDIR").ok(), "dir_make");
    check(dir_change("SUBDIR").ok(), "dir_change into it");
    char current[64];
    check(dir_current(0, current).ok(), "dir_current");
    check_text(current, "SUBDIR", "dir_current has no drive and no leading backslash");
    check(dir_change("..").ok(), "dir_change back");
    check(dir_current(3, current).ok() && current[0] == '\0', "dir_current of C: at its root is empty");
    check_equal(dir_make("SUBDIR").error, ERROR_ACCESS_DENIED, "dir_make of an existing directory");
    check_equal(dir_change("NODIR").error, ERROR_PATH_NOT_FOUND, "dir_change to a missing directory");

    check_equal(drive_current(), 2, "drive_current is C:");
    check(drive_select(2) >= 3, "drive_select gives the number of drive letters");
    check_equal(drive_current(), 2, "drive_select of the current drive keeps it");
    FreeSpace space = drive_free_space(0);
    check(space.sectors_per_cluster != 0xFFFF && space.bytes_per_sector != 0 && space.free_clusters != 0,
          "drive_free_space of the current drive");
    check_equal(drive_free_space(20).sectors_per_cluster, 0xFFFF, "drive_free_space of a drive DOS lacks");
}

// DOSBox 0.74 answers 5701h without keeping the time (its files keep the host's), so
// the requests themselves are checked through the spy; whether the time stays is DOS's
// business and only reported.
void check_file_time() {
    constexpr uint16_t TIME = (13 << 11) | (45 << 5) | (30 / 2);  // 13:45:30
    constexpr uint16_t DATE = ((1990 - 1980) << 9) | (7 << 5) | 28;  // 1990-07-28
    Result file = file_create("DATED.DAT");
    check(file.ok(), "file_create DATED.DAT");
    if (!file.ok()) return;
    file_write(file.value, "dated\r\n", 7);
    spy_on_next_request(SPY_RECORD);
    Result set = file_set_time(file.value, TIME, DATE);
    stop_spying();
    check(set.ok(), "file_set_time");
    check(spy_request.ax == 0x5701 && spy_request.bx == file.value && spy_request.cx == TIME &&
              spy_request.dx == DATE,
          "file_set_time: 5701h, BX = handle, CX = time, DX = date");
    file_close(file.value);

    Result again = file_open("DATED.DAT", OPEN_READ);
    uint16_t time = 0, date = 0;
    spy_on_next_request(SPY_RECORD);
    Result got = again.ok() ? file_get_time(again.value, &time, &date) : again;
    stop_spying();
    check(got.ok(), "file_get_time");
    check(spy_request.ax == 0x5700 && spy_request.bx == again.value, "file_get_time: 5700h, BX = handle");
    check(time == spy_answer.cx && date == spy_answer.dx, "file_get_time gives DOS's CX and DX");
    say(time == TIME && date == DATE ? "info: this DOS keeps a file's time as set"
                                     : "info: this DOS does not keep a file's time as set");
    file_close(again.value);
}
