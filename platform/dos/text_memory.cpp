// The colour text pages at B800h, reached through GS (far_memory.h). Offsets at or past
// TEXT_MEMORY_BYTES lie outside the four pages: writes there are dropped, reads give 0,
// on this target as on the others.
#include "platform/dos/far_memory.h"
#include "platform/platform.h"

namespace platform {

namespace {

constexpr uint16_t TEXT_SEGMENT = 0xB800;

bool inside(uint32_t offset) { return offset < TEXT_MEMORY_BYTES; }

// Cells from `offset` on that lie wholly inside the text memory, at most `cells`.
uint16_t cells_inside(uint32_t offset, uint16_t cells) {
    if (!inside(offset)) return 0;
    uint32_t room = (TEXT_MEMORY_BYTES - offset) / 2;
    return static_cast<uint16_t>(cells < room ? cells : room);
}

}  // namespace

uint8_t text_peek(uint16_t offset) {
    return inside(offset) ? dos::far_peek8(TEXT_SEGMENT, offset) : 0;
}

void text_poke(uint16_t offset, uint8_t value) {
    if (inside(offset)) dos::far_poke8(TEXT_SEGMENT, offset, value);
}

// Overlapping moves keep the source's cells, as memmove does: a move to a higher
// offset runs from the last cell down.
void text_copy(uint16_t target_offset, uint16_t source_offset, uint16_t cell_count) {
    uint16_t cells = cells_inside(target_offset, cell_count);
    uint16_t readable = cells_inside(source_offset, cells);
    bool downward = target_offset > source_offset;
    uint32_t from = source_offset, to = target_offset, n = readable;
    if (downward) {
        from += 2u * readable - 2;
        to += 2u * readable - 2;
    }
    if (n != 0) {
        asm volatile(
            "pushw %%es\n\t"
            "movw %w3, %%es\n\t"
            "movw %w3, %%gs\n\t"
            "testb %b4, %b4\n\t"
            "jz 1f\n\t"
            "std\n"
            "1:\n\t"
            "rep movsw %%gs:(%%esi), %%es:(%%edi)\n\t"
            "cld\n\t"
            "popw %%es"
            : "+S"(from), "+D"(to), "+c"(n)
            : "r"(TEXT_SEGMENT), "q"(downward)
            : "cc", "memory");
    }
    // Source cells past the end read as 0.
    for (uint16_t i = readable; i < cells; ++i)
        dos::far_poke16(TEXT_SEGMENT, static_cast<uint16_t>(target_offset + 2 * i), 0);
}

void text_fill(uint16_t offset, uint8_t character, uint8_t attribute, uint16_t cell_count) {
    uint32_t to = offset, n = cells_inside(offset, cell_count);
    uint16_t cell = static_cast<uint16_t>(attribute << 8 | character);
    asm volatile(
        "pushw %%es\n\t"
        "movw %w3, %%es\n\t"
        "rep stosw %%ax, %%es:(%%edi)\n\t"
        "popw %%es"
        : "+D"(to), "+c"(n)
        : "a"(cell), "r"(TEXT_SEGMENT)
        : "memory");
}

}  // namespace platform
