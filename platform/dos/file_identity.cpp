// Whether a path names one of the running program's inputs: DOS's full name of a file
// (60h) is the same text however the path was spelt (case, drive, "." and "..", a name
// cut to 8.3), so two paths name one file when their full names are equal.
#include "platform/dos/dos_services.h"
#include "platform/dos/far_memory.h"
#include "platform/dos/program_entry.h"
#include "platform/platform.h"
#include "platform/runtime.h"

namespace platform {

namespace {

constexpr uint16_t FULL_NAME_CAPACITY = 128;  // what 60h may write, NUL included
constexpr uint16_t ENVIRONMENT_LIMIT = 0x8000;

// 60h: DS:SI = path, ES:DI = 128-byte buffer. False when DOS cannot read the path.
bool full_name(const char* path, char* out) {
    if (path == nullptr || path[0] == '\0') return false;
    dos::Registers r{};
    r.ax = 0x6000;
    r.si = dos::offset_of(path);
    r.di = dos::offset_of(out);
    return dos::call_dos(r).ok();
}

// DOS 3 and later put the program's own path behind the environment's strings: after the
// empty string that ends them, a word (the count of strings that follow, 1) and the path.
bool program_path(char* out, uint16_t capacity) {
    uint16_t segment = dos_environment_segment;
    if (segment == 0) return false;
    uint16_t at = 0;
    while (at < ENVIRONMENT_LIMIT && dos::far_peek8(segment, at) != 0) {
        while (at < ENVIRONMENT_LIMIT && dos::far_peek8(segment, at) != 0) ++at;
        ++at;  // past the string's NUL
    }
    // at: the NUL of the empty string; the count word and the path follow.
    at = static_cast<uint16_t>(at + 1);
    if (at + 2 >= ENVIRONMENT_LIMIT || dos::far_peek16(segment, at) == 0) return false;
    at = static_cast<uint16_t>(at + 2);
    uint16_t length = 0;
    while (length + 1 < capacity && at + length < ENVIRONMENT_LIMIT && dos::far_peek8(segment, static_cast<uint16_t>(at + length)) != 0)
        ++length;
    dos::far_copy_in(out, segment, at, length);
    out[length] = '\0';
    return length > 0;
}

bool same_text(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}

}  // namespace

bool file_is_own_input(const char* path, const char* input_path) {
    char target[FULL_NAME_CAPACITY];
    if (!full_name(path, target)) return false;
    char other[FULL_NAME_CAPACITY];
    if (full_name(input_path, other) && same_text(target, other)) return true;
    char program[FULL_NAME_CAPACITY];
    return program_path(program, sizeof program) && full_name(program, other) && same_text(target, other);
}

}  // namespace platform
