#include <cstdarg>

#include "platform/runtime.h"

namespace {

// Appends characters to a bounded buffer; drops whatever does not fit.
struct BoundedWriter {
    char* out;
    size_t capacity;
    size_t length;

    void put(char c) {
        if (length + 1 < capacity) out[length++] = c;
    }
};

void put_number(BoundedWriter& w, uint32_t magnitude, bool negative, char pad, int width) {
    char digits[11];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    int shown = n + (negative ? 1 : 0);
    if (negative && pad == '0') w.put('-');
    for (; shown < width; ++shown) w.put(pad);
    if (negative && pad != '0') w.put('-');
    while (n > 0) w.put(digits[--n]);
}

}  // namespace

int format_text(char* out, size_t capacity, const char* format, ...) {
    BoundedWriter w{out, capacity, 0};
    va_list args;
    va_start(args, format);
    for (const char* f = format; *f != '\0'; ++f) {
        if (*f != '%') {
            w.put(*f);
            continue;
        }
        ++f;
        char pad = ' ';
        if (*f == '0') {
            pad = '0';
            ++f;
        }
        int width = 0;
        while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
        switch (*f) {
        case 's': {
            const char* s = va_arg(args, const char*);
            while (*s != '\0') w.put(*s++);
            break;
        }
        case 'c':
            w.put(static_cast<char>(va_arg(args, int)));
            break;
        case 'd': {
            int32_t v = va_arg(args, int);
            uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
            put_number(w, magnitude, v < 0, pad, width);
            break;
        }
        case 'u':
            put_number(w, va_arg(args, unsigned), false, pad, width);
            break;
        case '%':
            w.put('%');
            break;
        case '\0':
            --f;  // a lone '%' at the end: stop at the terminator
            break;
        default:
            w.put('%');
            w.put(*f);
            break;
        }
    }
    va_end(args);
    if (capacity > 0) out[w.length] = '\0';
    return static_cast<int>(w.length);
}
