// The machine of platform.h in memory, for unit tests: drives A: to Z: with folders and
// files, floppy drives with several disks, scripted keys, four inspectable text pages,
// every BIOS call recorded, console output captured, the command interpreter scripted,
// and failures injected on request. DOS answers exactly as the Linux platform does
// (both use platform/common/dos_names.h).
//
// Setup helpers take DOS paths with a drive ("A:\\MVARC.ZIP") and create the folders
// they need. After reset() there is one drive, C:, empty, current, at its root.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace fake {

// Thrown by platform::program_exit, so a test sees the exit code and the call stack ends.
struct ProgramExit {
    uint8_t code;
};

void reset();

// ---- Drives and disks ------------------------------------------------------------------
// A new drive is empty. `disk_count` > 1 makes a floppy drive whose disks change with
// change_disk; disk 0 is in the drive at first.
void add_drive(char letter, int disk_count = 1);
// Puts disk `disk` (0-based) into the drive; -1 leaves the drive empty: every request on
// it then meets the critical error drive-not-ready (error 21, or 152 once
// fail_critical_errors was called, as the DOS run-time answers it).
void change_disk(char letter, int disk);
int current_disk(char letter);
// Free space of a drive as function 36h reports it. A drive that is not there answers
// sectors_per_cluster FFFFh.
void set_free_space(char letter, platform::FreeSpace space);

// ---- Files ---------------------------------------------------------------------------
void put_file(std::string_view path, std::string_view bytes, uint16_t time = 0, uint16_t date = 0x21);
void put_file_on_disk(char letter, int disk, std::string_view path, std::string_view bytes);
void make_dirs(std::string_view path);
void set_read_only(std::string_view path, bool read_only = true);
std::optional<std::string> file_bytes(std::string_view path);  // nothing when absent
bool file_exists(std::string_view path);
bool dir_exists(std::string_view path);
// Names in a folder, sorted, in the form DOS shows; folders end in '\'.
std::vector<std::string> dir_list(std::string_view path);
struct Stamp {
    uint16_t time;
    uint16_t date;
};
Stamp file_stamp(std::string_view path);
// The date and time DOS gives a file that is created or written (default 12:00:00 on
// 1 Jun 1994).
void set_clock(uint16_t time, uint16_t date);
int open_file_count();  // handles 3 and up in use

// ---- Failures ------------------------------------------------------------------------
enum class Service : uint8_t {
    file_create, file_open, file_read, file_write, file_seek, file_close, file_get_time,
    file_set_time, file_delete, file_rename, find_first, dir_current, dir_change, dir_make,
    memory_allocate, file_read_far, file_write_far, run_command_interpreter,
    COUNT
};
// Call number `nth` (1 = the next one) of `service` fails with `error`; `count` calls in
// a row from there (0: every call from there on).
void fail_call(Service service, int nth, uint16_t error, int count = 1);
int call_count(Service service);  // calls made since reset
// Reads of `service` (file_read or file_read_far) deliver `bytes` more bytes in all, then
// answer 0 bytes without an error, as a damaged floppy answered with Fail does. A program
// that goes on reading after a hundred empty answers fails the test with ProgramExit{255}.
void reads_stop_after(Service service, uint32_t bytes);
// Writes to files on the drive take `bytes` more bytes in all, then give short counts
// without an error, as a full disk does.
void limit_writes(char letter, uint32_t bytes);
// Conventional memory left for memory_allocate, in paragraphs (default 0x8000).
void set_memory_available(uint32_t paragraphs);
// The bytes of an allocated block (nothing for a segment that is not allocated).
std::vector<uint8_t>* memory_block(uint16_t segment);

// ---- Keyboard and screen -------------------------------------------------------------
// bios_read_key answers these in order. When they run out, the test fails with a message
// and the read answers Esc (011Bh) so that loops end; a program that goes on reading is
// ended with ProgramExit{255} after a hundred more reads.
void push_keys(std::initializer_list<uint16_t> keys);
size_t keys_left();
// Runs `action` before each bios_read_key, as what the user does while the program waits
// (put a disk into the drive, say); nothing after reset.
void before_each_key(std::function<void()> action);
int key_waits();  // bios_read_key calls since reset

// A page as 25 lines of 80 code-page bytes, or as UTF-8.
std::vector<std::string> page_text(uint8_t page);
std::vector<std::string> page_text_utf8(uint8_t page);
// A rectangle of a page, one line per row: its characters as UTF-8, or its attribute bytes
// as two hex digits per cell ("1F1F08"), for comparison with literal pictures.
std::vector<std::string> text_picture(uint8_t page, int left, int top, int width, int height);
std::vector<std::string> attribute_picture(uint8_t page, int left, int top, int width, int height);
uint8_t cell_character(uint8_t page, int column, int row);
uint8_t cell_attribute(uint8_t page, int column, int row);

uint8_t video_mode();    // FFh until bios_set_video_mode
uint8_t visible_page();  // bios_select_page
bool way_out_shown();    // between show_way_out(true) and show_way_out(false)
struct Cursor {
    uint8_t start_line, end_line;  // shape, shared by all pages
    uint8_t row, column;           // position on the page asked about
};
Cursor cursor(uint8_t page);

// Every BIOS call in order, as text: "set_video_mode 3", "set_cursor_shape 10 12",
// "set_cursor_position 0 5 20" (page, row, column), "select_page 1", "read_key 1C0D".
const std::vector<std::string>& bios_calls();
void clear_bios_calls();

// ---- Console, programs, environment --------------------------------------------------
const std::string& char_out_bytes();    // every char_out, the bell included
const std::string& console_output();    // handle 1 while no sink is set
const std::string& error_output();      // handle 2
platform::ConsoleSink console_sink();   // what set_child_console_sink holds
bool critical_errors_failed();          // fail_critical_errors was called
bool capture_interrupts_taken();        // capture_interrupts_take, not yet given back
// The path remove_if_stopped names now, as given ("" when none is named).
const std::string& file_removed_if_stopped();

// run_command_interpreter hands its command line ("UNSPOOL MVARC.ZIP") to this handler,
// which stands for the program the interpreter would start. It may run real code against
// the fake drives (its handle-1 writes go to the sink while one is set); a ProgramExit
// from it ends the child only. Files the child leaves open are closed when it returns.
// Without a handler the interpreter cannot be started (error 2).
using CommandHandler = std::function<int(const std::string& command)>;
void on_command(CommandHandler handler);
const std::vector<std::string>& commands_run();

void set_env(const std::string& name, const std::string& value);
void unset_env(const std::string& name);

// What report_halt and report_input_missing were last given ("" when they were not).
const std::string& halt_report();
const std::string& missing_input_report();

// The running program's own file, for file_is_own_input (a DOS path; "" at reset: none).
void set_program_file(const std::string& dos_path);

// Calls a program entry with argv built from `args` (args[0] is the program's name) and
// gives its exit code, whether it returned or left through program_exit.
int run_program(int (*entry)(int, char**), const std::vector<std::string>& args);

}  // namespace fake
