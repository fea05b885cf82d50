// TICKS.EXE: the emulated machine's clock, for timing a DOS program under DOSBox by the
// machine's own time rather than the host's. Prints "TICKS t p": t, the BIOS timer ticks
// since midnight (0040:006Ch), and p, the timer's count within the current tick (0 to
// 65535, in 1,193,182ths of a second). Two of these lines around a program give its
// emulated time, which at a fixed cycles setting is its emulated cycles, however busy
// the host is.
//
// "TICKS START" first puts timer 0 in mode 2 with the BIOS's divisor (65536): the same
// 18.2 ticks a second, but a count that runs down once a tick, so that it can be read.
#include "platform/dos/far_memory.h"
#include "platform/dos/program_entry.h"
#include "platform/platform.h"
#include "platform/runtime.h"

namespace platform::dos {

const char program_name[] = "TICKS";

namespace {

constexpr uint16_t PIT_CHANNEL_0 = 0x40;
constexpr uint16_t PIT_CONTROL = 0x43;
constexpr uint16_t PIC_COMMAND = 0x20;
constexpr uint8_t PIT_LATCH_0 = 0x00;
constexpr uint8_t PIT_MODE_2_LOW_HIGH = 0x34;  // channel 0, low then high byte, mode 2
constexpr uint8_t PIC_READ_REQUESTS = 0x0A;

inline void port_out(uint16_t port, uint8_t value) { asm volatile("outb %0, %1" : : "a"(value), "Nd"(port)); }
inline uint8_t port_in(uint16_t port) {
    uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

}  // namespace

int program_main(int argc, char** argv) {
    asm volatile("cli");
    if (argc > 1 && memcmp(argv[1], "START", 6) == 0) {
        port_out(PIT_CONTROL, PIT_MODE_2_LOW_HIGH);
        port_out(PIT_CHANNEL_0, 0);
        port_out(PIT_CHANNEL_0, 0);
    }
    port_out(PIT_CONTROL, PIT_LATCH_0);
    const uint16_t low = port_in(PIT_CHANNEL_0);
    const uint16_t count = static_cast<uint16_t>(low | (port_in(PIT_CHANNEL_0) << 8));
    uint32_t ticks = far_peek16(0x0040, 0x006C) | (static_cast<uint32_t>(far_peek16(0x0040, 0x006E)) << 16);
    port_out(PIC_COMMAND, PIC_READ_REQUESTS);
    const bool tick_pending = (port_in(PIC_COMMAND) & 1) != 0;
    asm volatile("sti");
    // A tick that has come but not yet been counted: the count has started again.
    if (tick_pending && count > 0x8000) ++ticks;
    const uint16_t passed = static_cast<uint16_t>(0 - count);  // counts down from 65536
    char line[48];
    const int n = format_text(line, sizeof line, "TICKS %u %u\r\n", static_cast<unsigned>(ticks), static_cast<unsigned>(passed));
    file_write(HANDLE_STDOUT, line, static_cast<uint16_t>(n));
    return 0;
}

}  // namespace platform::dos
