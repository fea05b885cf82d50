// Directories and drives through INT 21h.
#include "platform/dos/dos_services.h"
#include "platform/platform.h"

namespace platform {

using dos::call_dos;
using dos::Registers;

Result dir_current(uint8_t drive, char* buffer) {
    Registers r{};
    r.ax = 0x4700;
    r.dx = drive;
    r.si = dos::offset_of(buffer);
    return call_dos(r);
}

Result dir_change(const char* path) { return dos::path_request(0x3B00, path); }

Result dir_make(const char* path) { return dos::path_request(0x3900, path); }

namespace {

// A drive request answered in registers only, without the carry: 19h, 0Eh, 36h.
Registers drive_request(uint16_t ax, uint8_t drive) {
    Registers r{};
    r.ax = ax;
    r.dx = drive;
    call_dos(r);
    return r;
}

}  // namespace

uint8_t drive_current() { return static_cast<uint8_t>(drive_request(0x1900, 0).ax); }

// 0Eh has no failure of its own: the caller compares with 19h afterwards.
uint8_t drive_select(uint8_t drive) { return static_cast<uint8_t>(drive_request(0x0E00, drive).ax); }

// AX = FFFFh names an invalid drive.
FreeSpace drive_free_space(uint8_t drive) {
    Registers r = drive_request(0x3600, drive);
    return {r.ax, r.bx, r.cx, r.dx};
}

}  // namespace platform
