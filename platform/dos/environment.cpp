// Variables of the environment block (PSP:2Ch): NAME=value strings, each ended by a NUL,
// the block ended by an empty string. DOS keeps it under 32 KB.
#include "platform/dos/far_memory.h"
#include "platform/dos/program_entry.h"
#include "platform/platform.h"
#include "platform/runtime.h"

namespace platform {

namespace {

constexpr uint16_t ENVIRONMENT_LIMIT = 0x8000;

// True when the string at `at` begins with `name` followed by '='; *value_at is then
// the offset of the value.
bool names_variable(uint16_t segment, uint16_t at, const char* name, uint16_t* value_at) {
    uint16_t i = 0;
    for (; name[i] != '\0'; ++i) {
        if (at + i >= ENVIRONMENT_LIMIT) return false;
        if (dos::far_peek8(segment, static_cast<uint16_t>(at + i)) != static_cast<uint8_t>(name[i]))
            return false;
    }
    if (dos::far_peek8(segment, static_cast<uint16_t>(at + i)) != '=') return false;
    *value_at = static_cast<uint16_t>(at + i + 1);
    return true;
}

uint16_t end_of_string(uint16_t segment, uint16_t at) {
    while (at < ENVIRONMENT_LIMIT && dos::far_peek8(segment, at) != 0) ++at;
    return at;
}

}  // namespace

bool env_get(const char* name, char* out, uint16_t capacity) {
    uint16_t segment = dos_environment_segment;
    if (segment == 0 || name[0] == '\0') return false;
    for (uint16_t at = 0; at < ENVIRONMENT_LIMIT && dos::far_peek8(segment, at) != 0;) {
        uint16_t value_at;
        if (names_variable(segment, at, name, &value_at)) {
            uint16_t end = end_of_string(segment, value_at);
            uint16_t length = static_cast<uint16_t>(end - value_at);
            if (capacity == 0) return true;
            if (length > capacity - 1) length = static_cast<uint16_t>(capacity - 1);
            dos::far_copy_in(out, segment, value_at, length);
            out[length] = '\0';
            return true;
        }
        at = static_cast<uint16_t>(end_of_string(segment, at) + 1);
    }
    return false;
}

}  // namespace platform
