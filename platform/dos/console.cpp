// Character output, the child-output sink and the program's end.
#include "platform/dos/dos_services.h"
#include "platform/platform.h"

namespace platform {

namespace {
ConsoleSink recorded_sink = nullptr;
}

void char_out(uint8_t character) {
    dos::Registers r{};
    r.ax = 0x0200;
    r.dx = character;
    dos::call_dos(r);
}

// Only recorded: on DOS the installer's interrupt 21h hook takes the child's writes.
void set_child_console_sink(ConsoleSink sink) { recorded_sink = sink; }

[[noreturn]] void program_exit(uint8_t code) {
    uint16_t ax = static_cast<uint16_t>(0x4C00 | code);
    asm volatile("int $0x21" : : "a"(ax) : "memory");
    __builtin_unreachable();
}

}  // namespace platform

namespace platform::dos {
ConsoleSink child_console_sink() { return recorded_sink; }
}  // namespace platform::dos
