// Interrupt vectors and interrupt handlers, for DOS-only code (the critical-error
// answer here, the installer's hooks, the test programs).
//
// A handler is written in assembly (.code16), ends with IRET and reaches its own
// variables through CS (which is also our DS). It runs in whatever program is current:
// it keeps every register it does not answer in, the upper halves of the 32-bit ones and
// FS and GS included, since our own programs rely on them.
#pragma once

#include <cstdint>

namespace platform::dos {

struct FarAddress {
    uint16_t offset;
    uint16_t segment;
    bool operator==(const FarAddress&) const = default;
};

FarAddress get_interrupt_vector(uint8_t number);                 // 35h
void set_interrupt_vector(uint8_t number, FarAddress handler);   // 25h

// The far address of code of ours (a handler declared extern "C" in assembly).
FarAddress code_address(void (*code)());

// Ctrl-Break (INT 23h) ends the program with exit code 255; set by the start-up.
void end_on_break();

inline void disable_interrupts() { asm volatile("cli" ::: "memory"); }
inline void enable_interrupts() { asm volatile("sti" ::: "memory"); }

inline uint16_t code_segment() {
    uint16_t cs;
    asm("movw %%cs, %0" : "=r"(cs));
    return cs;
}

}  // namespace platform::dos
