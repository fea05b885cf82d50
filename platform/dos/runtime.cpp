// The C-library routines that platform/runtime.h declares, for the freestanding DOS
// build. The compiler also calls memcpy, memmove and memset itself (structure copies,
// zeroing), so they must exist even where no source names them.
//
// The string instructions use ESI/EDI/ECX (addr32 forms): a count may be the full
// 32-bit size_t, and ES = DS holds in all our code.
#include "platform/runtime.h"

extern "C" {

void* memcpy(void* target, const void* source, size_t count) {
    void* to = target;
    asm volatile("rep movsb (%%esi), %%es:(%%edi)"
                 : "+D"(to), "+S"(source), "+c"(count)
                 :
                 : "memory");
    return target;
}

void* memmove(void* target, const void* source, size_t count) {
    auto* to = static_cast<unsigned char*>(target);
    auto* from = static_cast<const unsigned char*>(source);
    if (to <= from || to >= from + count) return memcpy(target, source, count);
    // Overlapping with the target above the source: copy from the last byte down.
    to += count - 1;
    from += count - 1;
    asm volatile("std\n\trep movsb (%%esi), %%es:(%%edi)\n\tcld"
                 : "+D"(to), "+S"(from), "+c"(count)
                 :
                 : "memory");
    return target;
}

void* memset(void* target, int value, size_t count) {
    void* to = target;
    asm volatile("rep stosb %%al, %%es:(%%edi)"
                 : "+D"(to), "+c"(count)
                 : "a"(value)
                 : "memory");
    return target;
}

int memcmp(const void* a, const void* b, size_t count) {
    auto* x = static_cast<const unsigned char*>(a);
    auto* y = static_cast<const unsigned char*>(b);
    for (size_t i = 0; i < count; ++i) {
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    }
    return 0;
}

size_t strlen(const char* text) {
    size_t n = 0;
    while (text[n] != '\0') ++n;
    return n;
}

}  // extern "C"
