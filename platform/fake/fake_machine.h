// The in-memory machine behind fake_platform.h, shared by its units (drives, files,
// screen, programs). One module-wide `machine` holds every drive, handle, page and
// script; reset() replaces it whole. Not for tests: they see fake_platform.h only.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/common/cp437.h"
#include "platform/common/dos_names.h"
#include "platform/fake/fake_platform.h"

namespace fake {

using platform::Result;

using namespace dosnames;  // the figures both platforms answer with
constexpr uint16_t ERROR_NOT_READY = 21;
constexpr uint16_t CRITICAL_ERROR_BASE = 150;   // what the DOS run-time answers once it fails critical errors
constexpr uint16_t CRITICAL_DRIVE_NOT_READY = 2;

constexpr int DRIVE_COUNT = 26;
constexpr int KEY_READS_AFTER_SCRIPT = 100;

struct FileData {
    std::vector<uint8_t> bytes;
    uint16_t time = 0;
    uint16_t date = 0x21;
    bool read_only = false;
};

struct Folder {
    std::map<std::string, std::unique_ptr<Folder>> folders;
    std::map<std::string, std::shared_ptr<FileData>> files;
};

struct Drive {
    bool present = false;
    std::vector<Folder> disks;
    int inserted = 0;                  // -1: no disk in the drive
    std::vector<std::string> current;  // current directory, normal parts
    platform::FreeSpace space{};
    bool writes_limited = false;
    uint32_t write_allowance = 0;
};

enum class HandleKind : uint8_t { unused, file, null, console_in, console_out, console_error };

struct Handle {
    HandleKind kind = HandleKind::unused;
    std::shared_ptr<FileData> data;
    uint8_t drive = 0;
    uint32_t position = 0;
    uint8_t access = 0;  // low three bits of the open mode
};

struct InjectedFailure {
    int first_call;  // call number (1-based since reset) from which it applies
    int count;       // 0: for ever
    uint16_t error;
};

// reads_stop_after: what a kind of read may still deliver, and the empty answers given.
struct ReadLimit {
    uint32_t bytes_left;
    int empty_reads = 0;
};

struct Machine {
    std::array<Drive, DRIVE_COUNT> drives;
    uint8_t current_drive = 2;
    std::array<Handle, HANDLE_COUNT> handles;
    Stamp clock{12 << 11, (14 << 9) | (6 << 5) | 1};

    std::array<int, static_cast<size_t>(Service::COUNT)> calls{};
    std::vector<std::pair<Service, InjectedFailure>> failures;
    std::map<Service, ReadLimit> read_limits;

    uint32_t memory_available = 0x8000;
    uint16_t next_segment = 0x2000;
    std::map<uint16_t, std::vector<uint8_t>> blocks;

    std::vector<uint16_t> keys;
    size_t next_key = 0;
    int reads_past_script = 0;
    std::function<void()> before_key;
    int key_waits = 0;
    std::array<uint8_t, platform::TEXT_MEMORY_BYTES> text{};
    uint8_t mode = 0xFF;
    uint8_t page = 0;
    bool way_out_shown = false;
    uint8_t cursor_start = 6, cursor_end = 7;
    std::array<std::array<uint8_t, 2>, platform::TEXT_PAGE_COUNT> cursor_at{};  // row, column
    std::vector<std::string> bios;

    std::string char_out;
    std::string console;
    std::string errors;
    platform::ConsoleSink sink = nullptr;
    bool critical_errors_fail = false;
    bool capture_interrupts = false;  // between capture_interrupts_take and give_back
    CommandHandler command_handler;
    std::vector<std::string> commands;
    std::map<std::string, std::string> environment;
    std::string program_file;
    std::string halt_report;         // report_halt's last text
    std::string missing_input;       // report_input_missing's last name
    std::string removed_if_stopped;  // the path remove_if_stopped names, "" for none
};


extern Machine machine;
Drive empty_drive(int index, int disk_count);
Machine initial_machine();

// ---- requests and injected failures (fake_machine.cpp) ----------------------------------
uint16_t injected_error(Service service);  // counts the call; the error to answer, or 0
inline Result failed(uint16_t error) { return Result{0, error}; }
inline Result done(uint16_t value = 0) { return Result{value, 0}; }
uint16_t readable_count(Service service, uint16_t count);  // under reads_stop_after
void count_read(Service service, const Result& read);

// ---- drives and folders (fake_drives.cpp) ------------------------------------------------
int drive_index(char letter);
const std::vector<std::string>* current_directory_of(uint8_t drive);
uint16_t not_ready_error();
Folder* disk_of(uint8_t drive, uint16_t* error);
Folder* walk(Folder* root, const std::vector<std::string>& parts);
Folder* folder_of(const dosnames::Resolved& where, uint16_t* error);
dosnames::Resolved resolve(const char* path, dosnames::Naming naming, bool creating = false);
// Setup helpers: a DOS path with a drive, folders made as needed.
struct SetupPlace {
    Folder* folder;
    std::string name;
    uint8_t drive;
};
SetupPlace setup_place(std::string_view path, int disk = -2);

// ---- files and handles (fake_files.cpp) ------------------------------------------------
std::shared_ptr<FileData> setup_file(std::string_view path);
Handle* handle_of(uint16_t handle);
int free_handle();
Result open_device(dosnames::Device device, uint8_t access);
Result read_into(uint16_t handle, uint8_t* buffer, uint16_t count);
Result write_from(uint16_t handle, const uint8_t* buffer, uint16_t count);
std::vector<uint8_t>* far_block(uint16_t segment, uint16_t count);  // fake_machine.cpp

// ---- screen (fake_screen.cpp) and console (fake_programs.cpp) ----------------------------
std::string hex_byte(unsigned value);
void record(std::string call);  // a BIOS call, for bios_calls()
uint32_t cell_offset(uint8_t page, int column, int row);
void console_write(HandleKind kind, const uint8_t* bytes, uint16_t count);

}  // namespace fake
