// Memory blocks from DOS (48h, 49h). The executable's maximum allocation equals its
// minimum, so every paragraph beyond our own image is DOS's to give.
#include "platform/dos/dos_services.h"
#include "platform/platform.h"

namespace platform {

Result memory_allocate(uint16_t paragraphs) {
    dos::Registers r{};
    r.ax = 0x4800;
    r.bx = paragraphs;
    return dos::call_dos(r);
}

void memory_free(uint16_t segment) {
    uint16_t ax = 0x4900;
    // 49h takes the block in ES, which must be ours again before the compiler's code runs.
    asm volatile(
        "pushw %%es\n\t"
        "movw %w1, %%es\n\t"
        "int $0x21\n\t"
        "popw %%es"
        : "+a"(ax)
        : "r"(segment)
        : "cc", "memory");
}

}  // namespace platform
