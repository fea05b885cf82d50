// The few C-library routines the portable code uses. On Linux they are the C library's;
// the DOS target supplies its own (platform/dos), with the same names and meaning.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(MORVA_DOS)
extern "C" {
void* memcpy(void* target, const void* source, size_t count);
void* memmove(void* target, const void* source, size_t count);
void* memset(void* target, int value, size_t count);
int memcmp(const void* a, const void* b, size_t count);
size_t strlen(const char* text);
}
#else
#include <cstring>
#endif

// printf-style formatting of the few forms the programs print: %s, %c, %d, %u, with an
// optional zero flag and width (%04d), and %%. Writes at most capacity - 1 characters and
// a NUL; returns the number written (never more than capacity - 1).
int format_text(char* out, size_t capacity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
