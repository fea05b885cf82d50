// Interrupt vectors through DOS (35h, 25h), and the critical-error answer.
#include "platform/dos/dos_interrupts.h"
#include "platform/dos/dos_services.h"
#include "platform/platform.h"

extern "C" void dos_critical_error_handler();  // critical_error.S
extern "C" void dos_break_handler();           // critical_error.S

namespace platform::dos {

namespace {
constexpr uint8_t BREAK_INTERRUPT = 0x23;
constexpr uint8_t CRITICAL_ERROR_INTERRUPT = 0x24;
}

FarAddress get_interrupt_vector(uint8_t number) {
    uint16_t offset, segment;
    uint16_t ax = static_cast<uint16_t>(0x3500 | number);
    // 35h answers in ES:BX; ES must be ours again before the compiler's code runs.
    asm volatile(
        "pushw %%es\n\t"
        "int $0x21\n\t"
        "movw %%es, %1\n\t"
        "popw %%es"
        : "=b"(offset), "=r"(segment), "+a"(ax)
        :
        : "memory");
    return {offset, segment};
}

void set_interrupt_vector(uint8_t number, FarAddress handler) {
    Registers r{};
    r.ax = static_cast<uint16_t>(0x2500 | number);
    r.dx = handler.offset;
    call_dos(r, handler.segment);
}

void end_on_break() { set_interrupt_vector(BREAK_INTERRUPT, code_address(dos_break_handler)); }

FarAddress code_address(void (*code)()) {
    return {static_cast<uint16_t>(reinterpret_cast<uintptr_t>(code)), code_segment()};
}

}  // namespace platform::dos

namespace platform {

// DOS puts the previous handler back from the PSP when the program ends, so there is
// nothing to undo.
void fail_critical_errors() {
    dos::set_interrupt_vector(dos::CRITICAL_ERROR_INTERRUPT,
                              dos::code_address(dos_critical_error_handler));
}

}  // namespace platform
