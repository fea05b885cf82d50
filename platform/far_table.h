// Static tables that live outside the program's one near segment.
//
// The DOS programs keep code, data and stack in one 64 KB segment (CS = DS = SS). The
// extractor's decoder tables do not fit beside them, so they are placed in a second
// segment, reserved by the executable's minimum allocation and addressed through FS,
// which the start-up loads once and nothing else touches. On Linux they are plain
// arrays. Declare such a table at namespace scope:
//
//     FAR_TABLE FarTable<int16_t, 8193> prefix_of;
//
// Elements are reached only through get/set (and fill), never through a pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#if defined(MORVA_DOS)
#define FAR_TABLE __attribute__((section(".farbss")))
#else
#define FAR_TABLE
#endif

template <typename T, size_t N>
class FarTable {
    static_assert(std::is_integral_v<T> && (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4),
                  "far tables hold 8-, 16- or 32-bit integers");

public:
    static constexpr size_t size() { return N; }

#if defined(MORVA_DOS)
    // `this` is an offset in the far segment (the linker places .farbss there at 0). The
    // accesses name the table as the memory they read or write, so the compiler keeps
    // everything else in registers around them and can hoist the table's offset out of a
    // loop; one instruction an element, indexed and scaled.
    T get(size_t i) const {
        const uint32_t index = static_cast<uint32_t>(i);
        T v;
        if constexpr (sizeof(T) == 1)
            asm("movb %%fs:(%1,%2), %0" : "=q"(v) : "r"(far_offset()), "r"(index), "m"(storage_));
        else if constexpr (sizeof(T) == 2)
            asm("movw %%fs:(%1,%2,2), %0" : "=r"(v) : "r"(far_offset()), "r"(index), "m"(storage_));
        else
            asm("movl %%fs:(%1,%2,4), %0" : "=r"(v) : "r"(far_offset()), "r"(index), "m"(storage_));
        return v;
    }
    void set(size_t i, T v) {
        const uint32_t index = static_cast<uint32_t>(i);
        if constexpr (sizeof(T) == 1)
            asm volatile("movb %1, %%fs:(%2,%3)" : "+m"(storage_) : "q"(v), "r"(far_offset()), "r"(index));
        else if constexpr (sizeof(T) == 2)
            asm volatile("movw %1, %%fs:(%2,%3,2)" : "+m"(storage_) : "r"(v), "r"(far_offset()), "r"(index));
        else
            asm volatile("movl %1, %%fs:(%2,%3,4)" : "+m"(storage_) : "r"(v), "r"(far_offset()), "r"(index));
    }

private:
    uint32_t far_offset() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)); }
    unsigned char storage_[N * sizeof(T)];
#else
    T get(size_t i) const { return storage_[i]; }
    void set(size_t i, T v) { storage_[i] = v; }
private:
    T storage_[N];
#endif

public:
    void fill(T v) {
#if defined(MORVA_DOS)
        // One string instruction, with ES lent the far segment for its length.
        if constexpr (sizeof(T) <= 2) {
            uint32_t at = far_offset();
            uint32_t count = static_cast<uint32_t>(N);
            if constexpr (sizeof(T) == 1)
                asm volatile("pushw %%es\n\tpushw %%fs\n\tpopw %%es\n\trep stosb %%al, %%es:(%%edi)\n\tpopw %%es"
                             : "+D"(at), "+c"(count), "=m"(storage_)
                             : "a"(v));
            else
                asm volatile("pushw %%es\n\tpushw %%fs\n\tpopw %%es\n\trep stosw %%ax, %%es:(%%edi)\n\tpopw %%es"
                             : "+D"(at), "+c"(count), "=m"(storage_)
                             : "a"(v));
            return;
        }
#endif
        for (size_t i = 0; i < N; ++i) set(i, v);
    }
};
