// INT 21h requests, and the translation of a failure that a critical error caused.
#include "platform/dos/dos_services.h"
#include "platform/dos/far_memory.h"

// Written by the INT 24h handler (critical_error.S) through CS: the critical error
// number (DI's low byte), or NO_CRITICAL_ERROR.
extern "C" volatile uint8_t dos_critical_error_number;

namespace platform::dos {

namespace {

constexpr uint8_t NO_CRITICAL_ERROR = 0xFF;
constexpr uint16_t CRITICAL_ERROR_BASE = 150;  // drive not ready (2) reads 152

}  // namespace

Result call_dos(Registers& r, uint16_t ds) {
    dos_critical_error_number = NO_CRITICAL_ERROR;
    bool carry;
    // DS is loaded through GS: the operand may be on the stack, whose offset the pushes
    // would shift. EBP is kept by hand (it may be the compiler's frame pointer).
    asm volatile(
        "movw %[ds], %%gs\n\t"
        "pushl %%ebp\n\t"
        "pushw %%ds\n\t"
        "pushw %%gs\n\t"
        "popw %%ds\n\t"
        // A handler that answers a request itself may hand back the caller's own flags (the
        // installer's capture of handle 1 does): enter with the carry clear, so that such an
        // answer reads as done, whatever the code before left in the flags.
        "clc\n\t"
        "int $0x21\n\t"
        "popw %%ds\n\t"
        "popl %%ebp"
        : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di),
          "=@ccc"(carry)
        : [ds] "rm"(ds)
        : "memory");
    if (!carry) return {r.ax, 0};
    uint8_t critical = dos_critical_error_number;
    if (critical != NO_CRITICAL_ERROR)
        return {0, static_cast<uint16_t>(CRITICAL_ERROR_BASE + (critical & 0x1F))};
    return {0, r.ax};
}

Result call_dos(Registers& r) { return call_dos(r, near_segment()); }

Result path_request(uint16_t ax, const char* path, uint16_t cx) {
    Registers r{};
    r.ax = ax;
    r.cx = cx;
    r.dx = offset_of(path);
    return call_dos(r);
}

Result handle_request(uint16_t ax, uint16_t handle, uint16_t cx, uint16_t dx, Registers* answer) {
    Registers r{};
    r.ax = ax;
    r.bx = handle;
    r.cx = cx;
    r.dx = dx;
    Result result = call_dos(r);
    if (answer != nullptr) *answer = r;
    return result;
}

}  // namespace platform::dos
