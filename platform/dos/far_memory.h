// Reaching memory outside the program's near segment: the text pages at B800h, blocks
// obtained from DOS, the PSP and the environment block.
//
// The compiler's code assumes DS = ES = SS, and FS belongs to the far tables (loaded once
// by the start-up). These accessors therefore go through GS, which nothing else uses, or
// load ES for the length of one string instruction and put it back before the asm block
// ends. Addresses are 32-bit registers holding 16-bit offsets: -m16 code uses 32-bit
// addressing, and an offset past FFFFh would fault in real mode.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::dos {

inline uint8_t far_peek8(uint16_t segment, uint16_t offset) {
    uint8_t value;
    asm volatile("movw %w1, %%gs\n\tmovb %%gs:(%2), %0"
                 : "=q"(value)
                 : "r"(segment), "r"(static_cast<uint32_t>(offset))
                 : "memory");
    return value;
}

inline uint16_t far_peek16(uint16_t segment, uint16_t offset) {
    uint16_t value;
    asm volatile("movw %w1, %%gs\n\tmovw %%gs:(%2), %0"
                 : "=r"(value)
                 : "r"(segment), "r"(static_cast<uint32_t>(offset))
                 : "memory");
    return value;
}

inline void far_poke8(uint16_t segment, uint16_t offset, uint8_t value) {
    asm volatile("movw %w0, %%gs\n\tmovb %1, %%gs:(%2)"
                 :
                 : "r"(segment), "q"(value), "r"(static_cast<uint32_t>(offset))
                 : "memory");
}

inline void far_poke16(uint16_t segment, uint16_t offset, uint16_t value) {
    asm volatile("movw %w0, %%gs\n\tmovw %1, %%gs:(%2)"
                 :
                 : "r"(segment), "r"(value), "r"(static_cast<uint32_t>(offset))
                 : "memory");
}

// segment:offset -> near buffer. The source of MOVS may take a segment override.
inline void far_copy_in(void* target, uint16_t segment, uint16_t offset, uint16_t count) {
    uint32_t source = offset, to = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(target));
    uint32_t n = count;
    asm volatile("movw %w3, %%gs\n\trep movsb %%gs:(%%esi), %%es:(%%edi)"
                 : "+S"(source), "+D"(to), "+c"(n)
                 : "r"(segment)
                 : "memory");
}

// near buffer -> segment:offset. The target of MOVS is always ES: borrow it.
inline void far_copy_out(uint16_t segment, uint16_t offset, const void* source, uint16_t count) {
    uint32_t from = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(source)), to = offset;
    uint32_t n = count;
    asm volatile("pushw %%es\n\tmovw %w3, %%es\n\trep movsb (%%esi), %%es:(%%edi)\n\tpopw %%es"
                 : "+S"(from), "+D"(to), "+c"(n)
                 : "r"(segment)
                 : "memory");
}

// The segment registers as they are now (DS = the near segment, FS = the far tables).
inline uint16_t near_segment() {
    uint16_t ds;
    asm("movw %%ds, %0" : "=r"(ds));
    return ds;
}

inline uint16_t far_table_segment() {
    uint16_t fs;
    asm("movw %%fs, %0" : "=r"(fs));
    return fs;
}

}  // namespace platform::dos
