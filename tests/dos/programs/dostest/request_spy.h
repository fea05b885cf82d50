// The INT 21h hook of request_spy.S, for checks of what DOSBox does not do itself.
#pragma once

#include <cstdint>

#include "platform/dos/dos_interrupts.h"

constexpr uint8_t SPY_CRITICAL = 1;  // the next request meets "drive not ready"
constexpr uint8_t SPY_RECORD = 2;    // the next request's registers are kept

struct SpiedRegisters {
    uint16_t ax, bx, cx, dx;
};

extern "C" {
void spy_hook();
extern platform::dos::FarAddress spy_previous_dos_vector;
extern volatile uint8_t spy_mode;
extern volatile uint8_t spy_critical_answer;
extern volatile SpiedRegisters spy_request;
extern volatile SpiedRegisters spy_answer;
}

// Puts the hook on INT 21h for the next request; stop_spying gives the vector back.
inline void spy_on_next_request(uint8_t mode) {
    using namespace platform::dos;
    spy_previous_dos_vector = get_interrupt_vector(0x21);
    spy_mode = mode;
    set_interrupt_vector(0x21, code_address(spy_hook));
}

inline void stop_spying() { platform::dos::set_interrupt_vector(0x21, spy_previous_dos_vector); }
