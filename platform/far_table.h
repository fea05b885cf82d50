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
    // `this` is an offset in the far segment (the linker places .farbss there at 0).
    T get(size_t i) const {
        uint32_t at = far_offset() + static_cast<uint32_t>(i * sizeof(T));
        T v;
        if constexpr (sizeof(T) == 1)
            asm volatile("movb %%fs:(%1), %0" : "=q"(v) : "r"(at) : "memory");
        else if constexpr (sizeof(T) == 2)
            asm volatile("movw %%fs:(%1), %0" : "=r"(v) : "r"(at) : "memory");
        else
            asm volatile("movl %%fs:(%1), %0" : "=r"(v) : "r"(at) : "memory");
        return v;
    }
    void set(size_t i, T v) {
        uint32_t at = far_offset() + static_cast<uint32_t>(i * sizeof(T));
        if constexpr (sizeof(T) == 1)
            asm volatile("movb %0, %%fs:(%1)" : : "q"(v), "r"(at) : "memory");
        else if constexpr (sizeof(T) == 2)
            asm volatile("movw %0, %%fs:(%1)" : : "r"(v), "r"(at) : "memory");
        else
            asm volatile("movl %0, %%fs:(%1)" : : "r"(v), "r"(at) : "memory");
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
        for (size_t i = 0; i < N; ++i) set(i, v);
    }
};
