// The one way platform/dos issues DOS service requests, for the platform functions and
// for other DOS-only code (the installer's hooks, the test programs).
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace platform::dos {

// The registers a request sets and DOS answers in; DS and ES point at the near segment
// unless a request says otherwise.
struct Registers {
    uint16_t ax, bx, cx, dx, si, di;
};

// INT 21h with the registers loaded from `r` and DS = `ds`, then every register stored
// back. Carry clear: {AX, 0}. Carry set: {0, DOS error code}; when a critical error
// failed the request (see fail_critical_errors) the code is 150 + its number.
Result call_dos(Registers& r, uint16_t ds);
Result call_dos(Registers& r);  // DS = the near segment

// The two common shapes: a request naming a file or directory (DS:DX = ASCIIZ path) and
// a request on a handle (BX). `answer` (if given) receives the registers DOS left.
Result path_request(uint16_t ax, const char* path, uint16_t cx = 0);
Result handle_request(uint16_t ax, uint16_t handle, uint16_t cx = 0, uint16_t dx = 0,
                      Registers* answer = nullptr);

// The near offset of an object as DOS wants it in DX, SI, DI or BX.
inline uint16_t offset_of(const void* object) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(object));
}

// The sink last given to set_child_console_sink (null when none), which the capture's
// interrupt 21h handler calls.
ConsoleSink child_console_sink();

}  // namespace platform::dos
