// Directories and drives through INT 21h.
#include "platform/dos/dos_services.h"
#include "platform/platform.h"

namespace platform {

using dos::call_dos;
using dos::offset_of;
using dos::Registers;

Result dir_current(uint8_t drive, char* buffer) {
    Registers r{};
    r.ax = 0x4700;
    r.dx = drive;
    r.si = offset_of(buffer);
    return call_dos(r);
}

Result dir_change(const char* path) {
    Registers r{};
    r.ax = 0x3B00;
    r.dx = offset_of(path);
    return call_dos(r);
}

Result dir_make(const char* path) {
    Registers r{};
    r.ax = 0x3900;
    r.dx = offset_of(path);
    return call_dos(r);
}

uint8_t drive_current() {
    Registers r{};
    r.ax = 0x1900;
    call_dos(r);
    return static_cast<uint8_t>(r.ax);
}

// 0Eh has no failure of its own: the caller compares with 19h afterwards.
uint8_t drive_select(uint8_t drive) {
    Registers r{};
    r.ax = 0x0E00;
    r.dx = drive;
    call_dos(r);
    return static_cast<uint8_t>(r.ax);
}

FreeSpace drive_free_space(uint8_t drive) {
    Registers r{};
    r.ax = 0x3600;
    r.dx = drive;
    call_dos(r);  // no carry: AX = FFFFh names an invalid drive
    return {r.ax, r.bx, r.cx, r.dx};
}

}  // namespace platform
