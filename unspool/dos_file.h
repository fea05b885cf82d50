// The extractor's file unit: every file request as one DOS handle request, the name of
// the file last opened or created, and one report line on standard output for each
// request that fails. It never stops the program; callers decide what a failure means.
//
// Handles, counts and results are 16-bit; -1 stands for a failed request.
#pragma once

#include <cstdint>

namespace unspool {

// The register block of the file unit's requests: what each operation fills in before
// the request and what the request leaves behind. Words an operation does not set keep
// whatever the previous request left. DS:DX, where a request names a buffer or a file,
// is carried as a pointer, which is how the platform layer takes it.
struct DosRegisters {
    uint16_t ax;       // AH = service, AL = sub-function; after the request: result or error
    uint16_t bx;       // handle
    uint16_t cx;       // count, attribute, offset high word, time
    uint16_t dx;       // offset low word, date
    const void* ds_dx; // buffer or ASCIIZ name
    bool carry;        // set when the request failed
};
extern DosRegisters dos_registers;

// Longest name handed to DOS.
constexpr uint16_t FILE_NAME_LIMIT = 64;

// The name given to the most recent open or create, trimmed as set_file_name does it;
// NUL-terminated. Failure reports name this file, whatever handle the request used.
extern char last_file_name[FILE_NAME_LIMIT + 1];

// The name of the file last opened (the archive), as last_file_name held it; "" before
// any open. It is the program's input: no create may replace it.
extern char input_file_name[FILE_NAME_LIMIT + 1];

constexpr int16_t DOS_FAILED = -1;

// DOS error 27h, "insufficient disk space": reported for a write that DOS takes only in
// part (a full disk), which DOS itself does not flag.
constexpr uint16_t ERROR_DISK_FULL = 39;

// Open (3Dh) with deny-none sharing added to `access`; three attempts, no report.
int16_t dos_open(const char* name, uint8_t access);
// Create or truncate (3Ch) in the current directory. A name that would reach outside it
// (absolute, with a drive, or with a ".." component), or that names the file last opened
// or the running program, is refused as access denied.
int16_t dos_create(const char* name);
int16_t dos_read(uint16_t handle, void* buffer, uint16_t count);  // bytes read, 0 at the end
void dos_write(uint16_t handle, const void* buffer, uint16_t count);
void dos_seek(uint16_t handle, uint16_t offset_high, uint16_t offset_low, uint8_t origin);
void dos_close(uint16_t handle);  // failures are ignored
// mode 0 gets, 1 sets the date and time; both are updated from the request afterwards.
void dos_file_time(uint16_t handle, uint8_t mode, uint16_t& time, uint16_t& date);

// Writes the report line for `error_code` naming last_file_name.
void report_dos_error(uint16_t error_code);

// True when `name` (ASCIIZ, as DOS would see it) names a file in or below the current
// directory: not absolute, no drive, no parent-directory component.
bool name_stays_inside(const char* name);

}  // namespace unspool
