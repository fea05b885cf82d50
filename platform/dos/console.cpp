// Character output, the child-output sink and the program's end.
#include "platform/dos/dos_services.h"
#include "platform/platform.h"

extern "C" {
platform::ConsoleSink capture_console_sink = nullptr;
}

namespace platform {


void char_out(uint8_t character) {
    dos::Registers r{};
    r.ax = 0x0200;
    r.dx = character;
    dos::call_dos(r);
}

// Read by the capture's interrupt 21h handler (capture_hooks.S), which hands it the
// child's writes to standard output.
void set_child_console_sink(ConsoleSink sink) { capture_console_sink = sink; }

[[noreturn]] void program_exit(uint8_t code) {
    uint16_t ax = static_cast<uint16_t>(0x4C00 | code);
    asm volatile("int $0x21" : : "a"(ax) : "memory");
    __builtin_unreachable();
}

}  // namespace platform

namespace platform::dos {
ConsoleSink child_console_sink() { return capture_console_sink; }
}  // namespace platform::dos
