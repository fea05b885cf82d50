#include "install/text.h"

#include "platform/runtime.h"

char upper_case(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_text(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}

void copy_cut(char* out, uint16_t capacity, const char* text, uint16_t length) {
    if (length > capacity - 1) length = static_cast<uint16_t>(capacity - 1);
    memcpy(out, text, length);
    out[length] = '\0';
}

void append_text(char* out, uint16_t capacity, uint16_t* length, const char* text) {
    while (*text != '\0' && *length + 1 < capacity) out[(*length)++] = *text++;
    out[*length] = '\0';
}
