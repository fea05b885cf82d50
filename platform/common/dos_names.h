// How DOS reads a path, shared by the Linux platform and the unit-test fake so that both
// answer every request alike: drive letters, '\' and '/' as separators, names in upper
// case cut to 8.3, "." and "..", wildcards, the device names, and the packed date and time.
// Host-only code.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dosnames {

constexpr uint16_t MAX_DIRECTORY_CHARS = 63;  // 47h hands the directory back in 64 bytes

// Figures of DOS both platforms answer with, beside the error codes platform.h names.
constexpr uint16_t ERROR_INVALID_FUNCTION = 1;
constexpr uint16_t ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr uint16_t ERROR_INVALID_BLOCK = 9;
constexpr uint16_t ERROR_INVALID_ACCESS = 12;
constexpr uint16_t ERROR_NOT_SAME_DEVICE = 17;
constexpr int HANDLE_COUNT = 20;          // DOS's default handle table, 0 to 2 included
constexpr uint8_t LAST_DRIVE_COUNT = 26;  // what select drive answers: letters A: to Z:
constexpr uint8_t ATTRIBUTE_READ_ONLY = 0x01;
constexpr uint8_t ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint8_t ATTRIBUTE_ARCHIVE = 0x20;

// The 8.3 form DOS keeps for a name typed by a program: letters in upper case, the base
// cut to 8 and the extension to 3 characters. Nothing when the text cannot be a DOS name
// (a character DOS refuses, a second dot, no base). With `wildcards`, '?' and '*' pass.
std::optional<std::string> normal_name(std::string_view typed, bool wildcards = false);

// The DOS name of an entry found on a Linux disk: the same name in upper case when it is
// a DOS name as it stands (nothing is cut; a longer name is invisible to DOS).
std::optional<std::string> dos_name_of(std::string_view linux_name);

// True for the 8.3 `name` matched by the find-first pattern `pattern` (both normal
// names): each of the two fields is compared blank-padded, '?' takes any character or
// none, '*' fills the rest of its field with '?'.
bool matches_pattern(std::string_view name, std::string_view pattern);

// NUL, CON, AUX, PRN, CLOCK$, COM1-COM4, LPT1-LPT3, with or without an extension.
enum class Device : uint8_t { none, null, console };
Device device_of(std::string_view normal);

// What a request names: the drive and the directory parts from the root, in normal form.
// `last` is the final name for requests about a file or a pattern.
struct Resolved {
    uint16_t error;               // 0, or the DOS error code of a path DOS refuses
    uint8_t drive;                // 0 = A:
    std::vector<std::string> parts;  // directories from the root (for files: the folder holding it)
    std::string last;             // the file name or pattern (empty for directory requests)
};

enum class Naming : uint8_t {
    file,       // the last part is a file name (open, create, delete, rename)
    pattern,    // the last part may hold wildcards (find first)
    directory,  // every part is a directory (change, make)
};

// `current_directory(drive)` gives the current directory of a drive as normal parts, or
// nothing for a drive that is not there (error 3 follows). ".." above the root is error 3,
// as are empty parts and names DOS refuses; a file name DOS refuses is error 2 for a
// lookup and 3 when `creating`.
template <typename CurrentDirectory>
Resolved resolve(const char* path, uint8_t current_drive, CurrentDirectory current_directory,
                 Naming naming, bool creating = false);

// Packed DOS time (hour << 11 | minute << 5 | second / 2) and date
// ((year - 1980) << 9 | month << 5 | day) of a local time; years before 1980 give 1 Jan 1980.
uint16_t pack_time(const std::tm& local);
uint16_t pack_date(const std::tm& local);
std::tm unpack(uint16_t time, uint16_t date);  // local broken-down time, tm_isdst = -1

// ---- implementation of the template ----
struct SplitPath {
    int drive;  // -1: none given
    bool absolute;
    std::vector<std::string_view> parts;  // as typed, empty ones kept
};
SplitPath split_path(const char* path);
Resolved resolve_parts(const SplitPath& split, uint8_t drive, std::vector<std::string> start,
                       Naming naming, bool creating);

template <typename CurrentDirectory>
Resolved resolve(const char* path, uint8_t current_drive, CurrentDirectory current_directory,
                 Naming naming, bool creating) {
    SplitPath split = split_path(path);
    uint8_t drive = split.drive < 0 ? current_drive : static_cast<uint8_t>(split.drive);
    const std::vector<std::string>* start = current_directory(drive);
    if (start == nullptr) return Resolved{3, drive, {}, {}};
    return resolve_parts(split, drive, split.absolute ? std::vector<std::string>{} : *start,
                         naming, creating);
}

// "A:\PARTS\OF\IT" style text of normal parts (without the drive when `drive` < 0).
std::string join(const std::vector<std::string>& parts);

}  // namespace dosnames
