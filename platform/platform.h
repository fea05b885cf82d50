// The machine as the two programs see it: the DOS and BIOS services they use, and
// nothing else. install/ and unspool/ call only what is declared here.
//
// Three implementations link against this header (link-time choice, no virtual calls):
//   platform/dos   issues the interrupts (INT 21h, 10h, 16h) in real mode;
//   platform/host  maps them onto Linux (drive letters as folders, a terminal screen);
//   platform/fake  in-memory drives and scripted keys for unit tests.
//
// Results are DOS results: `value` is what DOS leaves in AX on success (a handle, a
// byte count, a segment), `error` is the DOS error code when the carry flag came back
// set, 0 otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct Result {
    uint16_t value;  // AX on success
    uint16_t error;  // DOS error code (CF set), 0 on success
    bool ok() const { return error == 0; }
};

// DOS error codes the programs name.
constexpr uint16_t ERROR_FILE_NOT_FOUND = 2;
constexpr uint16_t ERROR_PATH_NOT_FOUND = 3;
constexpr uint16_t ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr uint16_t ERROR_ACCESS_DENIED = 5;
constexpr uint16_t ERROR_INVALID_HANDLE = 6;
constexpr uint16_t ERROR_INVALID_DRIVE = 15;
constexpr uint16_t ERROR_NO_MORE_FILES = 18;

// The three handles every program starts with.
constexpr uint16_t HANDLE_STDIN = 0;
constexpr uint16_t HANDLE_STDOUT = 1;
constexpr uint16_t HANDLE_STDERR = 2;

// Access byte of file_open (AL of 3Dh): 0 read, 1 write, 2 both, plus sharing bits
// (40h deny none).
constexpr uint8_t OPEN_READ = 0x00;
constexpr uint8_t OPEN_WRITE = 0x01;
constexpr uint8_t OPEN_READ_WRITE = 0x02;
constexpr uint8_t OPEN_DENY_NONE = 0x40;

// Origin byte of file_seek (AL of 42h).
constexpr uint8_t SEEK_FROM_START = 0;
constexpr uint8_t SEEK_FROM_CURRENT = 1;
constexpr uint8_t SEEK_FROM_END = 2;

// ---- Files (INT 21h) -------------------------------------------------------------
// Paths are ASCIIZ DOS paths: an optional drive letter and colon, '\' or '/' as
// separators, names matched without regard to case.

Result file_create(const char* path);                                // 3Ch, CX = 0
Result file_open(const char* path, uint8_t access);                  // 3Dh
Result file_read(uint16_t handle, void* buffer, uint16_t count);     // 3Fh
Result file_write(uint16_t handle, const void* buffer, uint16_t count);  // 40h; count 0 truncates
// 42h. CX:DX = offset (two's complement); on success *new_position (if given) = DX:AX.
Result file_seek(uint16_t handle, int32_t offset, uint8_t origin, uint32_t* new_position);
Result file_close(uint16_t handle);                                  // 3Eh
Result file_get_time(uint16_t handle, uint16_t* time, uint16_t* date);  // 5700h
Result file_set_time(uint16_t handle, uint16_t time, uint16_t date);    // 5701h
Result file_delete(const char* path);                                // 41h
Result file_rename(const char* old_path, const char* new_path);      // 56h; fails if new exists

// 4Eh. Attribute 0 finds ordinary files only. On success *found (if given) holds the
// entry: its name in upper case 8.3 form, its size and attribute byte.
struct FoundFile {
    char name[13];
    uint8_t attribute;
    uint32_t size;
};
Result find_first(const char* pattern, uint16_t attributes, FoundFile* found);

// True when `path` names the file that `input_path` names (null: none), or the running
// program's own file, however either is spelt: a file the program is reading, which a
// create of `path` would destroy. DOS compares full names (60h), Linux the files'
// identity (device and inode); a path that names no file there matches nothing.
bool file_is_own_input(const char* path, const char* input_path);

// While a file is named here, a program that is ended from outside before it is done
// with it (on Linux: Ctrl-C, kill, a closed terminal, or an exit on the way, such as a
// terminal that went away) removes it as it ends, so that half of a file being joined
// never stays behind looking like the whole. `path` as for file_create, naming a file
// that is there; nullptr: the file is finished (or removed), nothing is to be done. One
// file at a time. Nothing on DOS, where no one ends the program from outside.
void remove_if_stopped(const char* path);

// ---- Directories and drives --------------------------------------------------------
// Drive numbers: drive_current/drive_select count from 0 (A:); dir_current and
// drive_free_space count from 1 (A:), 0 meaning the current drive, as DOS does.

// 47h: the current directory of a drive without drive, colon and leading backslash
// ("" at the root). `buffer` holds 64 bytes.
Result dir_current(uint8_t drive, char* buffer);
Result dir_change(const char* path);  // 3Bh
Result dir_make(const char* path);    // 39h

uint8_t drive_current();               // 19h
uint8_t drive_select(uint8_t drive);   // 0Eh: returns the number of drive letters; no error

// 36h: sectors_per_cluster is FFFFh for a drive DOS does not know (the other figures are
// then undefined).
struct FreeSpace {
    uint16_t sectors_per_cluster;  // AX
    uint16_t free_clusters;        // BX
    uint16_t bytes_per_sector;     // CX
    uint16_t total_clusters;       // DX
};
FreeSpace drive_free_space(uint8_t drive);

// ---- Memory outside the program's own segment ---------------------------------------
// 48h/49h. The block is addressed by its segment; file_read_far/file_write_far move
// bytes between a file and segment:0000.
Result memory_allocate(uint16_t paragraphs);  // value = segment; on failure error 8
void memory_free(uint16_t segment);
Result file_read_far(uint16_t handle, uint16_t segment, uint16_t count);
Result file_write_far(uint16_t handle, uint16_t segment, uint16_t count);

// ---- Console, environment, programs --------------------------------------------------
void char_out(uint8_t character);  // 02h: the bell goes this way, past any capture of handle 1

// Copies the value of the environment variable `name` (exact, upper case) into `out`
// (at most capacity - 1 characters and a NUL). False when the variable is absent.
bool env_get(const char* name, char* out, uint16_t capacity);

// Runs the command interpreter named by COMSPEC with "/c " + command and waits for it
// (4Bh). error ERROR_FILE_NOT_FOUND when there is no COMSPEC or it cannot be started.
Result run_command_interpreter(const char* command);

// Standard output of child programs, while a sink is set, goes to the sink instead of the
// screen. On DOS it reaches the sink through the capture's interrupt 21h handler (below);
// on Linux the child's output arrives through a pipe and is handed to the sink.
using ConsoleSink = void (*)(const uint8_t* bytes, uint16_t count);
void set_child_console_sink(ConsoleSink sink);

// The capture of child programs' output takes over, and gives back, the interrupts that
// must answer in the child's context: on DOS 21h (writes to standard output go to the
// sink), 24h (drive not ready on a disk is failed without the system's prompt) and 23h
// (Ctrl-Break gives the vectors back first); a handler also gives them back when the
// program ends by another way. Linux has no interrupt table to take: an empty floppy drive
// is a missing folder there, which needs no answer. Both calls may be repeated; a second
// take keeps the vectors found by the first.
void capture_interrupts_take();
void capture_interrupts_give_back();

// From the moment this is called, a critical error (INT 24h) fails the DOS request that
// met it with error code 150 + the critical error number, without a prompt, until the
// program ends. No effect where there is no such thing.
void fail_critical_errors();

[[noreturn]] void program_exit(uint8_t code);  // 4Ch

// ---- What a program tells the user beside its screen and its console lines -------------
// The reason an installation stopped. Linux: one line on standard error once the program
// has ended and the terminal is given back, where it stays in view. DOS: nothing (the
// screen is cleared at the end; the error level says that the installation stopped).
void report_halt(const char* text);
// The extractor found no archive under `name`. Linux: one line on standard error saying
// which DOS name was looked for and in which folder, for a user who thinks in Linux names.
// DOS: nothing; its console lines are all the extractor says there (a line on handle 2
// would stand on the installer's screen).
void report_input_missing(const char* name);

// ---- BIOS video and keyboard ----------------------------------------------------------
void bios_set_video_mode(uint8_t mode);                        // INT 10h AH=00h
void bios_set_cursor_shape(uint8_t start_line, uint8_t end_line);  // AH=01h
void bios_set_cursor_position(uint8_t page, uint8_t row, uint8_t column);  // AH=02h
void bios_select_page(uint8_t page);                           // AH=05h
uint16_t bios_read_key();                                      // INT 16h AH=00h

// The program waits at a prompt that no key leaves (the copier's prompt for a disk: only
// the right disk goes on), from show_way_out(true) to show_way_out(false). Where the
// program can still be ended from outside, the screen says how, beside the text page: on
// Linux the bottom row adds that Ctrl-C ends the installer. Nothing on DOS, where the text
// page is the whole screen and must stay as it is.
void show_way_out(bool shown);

// ---- Colour text pages (segment B800h) -------------------------------------------------
// Offsets count from B800:0000; page p starts at p * TEXT_PAGE_BYTES. Offsets at or past
// TEXT_MEMORY_BYTES are outside the four pages: writes there are dropped, reads give 0.
constexpr uint16_t TEXT_PAGE_BYTES = 4096;
constexpr uint16_t TEXT_PAGE_COUNT = 4;
constexpr uint16_t TEXT_MEMORY_BYTES = TEXT_PAGE_BYTES * TEXT_PAGE_COUNT;
constexpr uint16_t TEXT_COLUMNS = 80;
constexpr uint16_t TEXT_ROWS = 25;
constexpr uint16_t TEXT_CELLS = TEXT_COLUMNS * TEXT_ROWS;  // 2000 cells a page

uint8_t text_peek(uint16_t offset);
void text_poke(uint16_t offset, uint8_t value);
// Word moves of cells (character, attribute) within the text memory.
void text_copy(uint16_t target_offset, uint16_t source_offset, uint16_t cell_count);
void text_fill(uint16_t offset, uint8_t character, uint8_t attribute, uint16_t cell_count);

}  // namespace platform

// Program entries, one per program, called by each target's start-up with argv[0] the
// program's name and argv[1..] its parameters (on DOS: the runs of characters above 20h
// in the command tail). The result is the exit code.
int unspool_main(int argc, char** argv);
int install_main(int argc, char** argv);
