#include "unspool/dos_file.h"

#include "platform/platform.h"
#include "platform/runtime.h"
#include "unspool/console.h"
#include "unspool/messages.h"

namespace unspool {

DosRegisters dos_registers;
char last_file_name[FILE_NAME_LIMIT + 1];
char input_file_name[FILE_NAME_LIMIT + 1];

namespace {

constexpr uint16_t SERVICE_CREATE = 0x3C00;
constexpr uint16_t SERVICE_OPEN = 0x3D00;
constexpr uint16_t SERVICE_CLOSE = 0x3E00;
constexpr uint16_t SERVICE_READ = 0x3F00;
constexpr uint16_t SERVICE_WRITE = 0x4000;
constexpr uint16_t SERVICE_SEEK = 0x4200;
constexpr uint16_t SERVICE_FILE_TIME = 0x5700;

constexpr uint16_t OPEN_ATTEMPTS = 3;

void set_result(DosRegisters& r, platform::Result result) {
    r.carry = !result.ok();
    r.ax = r.carry ? result.error : result.value;
}

// Carries out the request held in dos_registers, as interrupt 21h would.
void issue_request() {
    DosRegisters& r = dos_registers;
    const uint16_t service = r.ax & 0xFF00;
    const uint8_t sub_function = static_cast<uint8_t>(r.ax & 0xFF);
    const char* name = static_cast<const char*>(r.ds_dx);
    switch (service) {
    case SERVICE_CREATE:
        set_result(r, platform::file_create(name));
        break;
    case SERVICE_OPEN:
        set_result(r, platform::file_open(name, sub_function));
        break;
    case SERVICE_CLOSE:
        set_result(r, platform::file_close(r.bx));
        break;
    case SERVICE_READ:
        set_result(r, platform::file_read(r.bx, const_cast<void*>(r.ds_dx), r.cx));
        break;
    case SERVICE_WRITE: {
        const uint16_t asked = r.cx;
        set_result(r, platform::file_write(r.bx, r.ds_dx, asked));
        // DOS answers a full disk with a short count and the carry clear; the extractor
        // treats it as the failure it is rather than lose the rest of the block unseen.
        if (!r.carry && r.ax < asked) {
            r.carry = true;
            r.ax = ERROR_DISK_FULL;
        }
        break;
    }
    case SERVICE_SEEK: {
        const int32_t offset = static_cast<int32_t>((static_cast<uint32_t>(r.cx) << 16) | r.dx);
        uint32_t position = 0;
        set_result(r, platform::file_seek(r.bx, offset, sub_function, &position));
        if (!r.carry) r.dx = static_cast<uint16_t>(position >> 16);
        break;
    }
    case SERVICE_FILE_TIME: {
        platform::Result result;
        if (sub_function == 0) {
            result = platform::file_get_time(r.bx, &r.cx, &r.dx);
        } else {
            result = platform::file_set_time(r.bx, r.cx, r.dx);
        }
        set_result(r, result);
        break;
    }
    default:
        set_result(r, platform::Result{0, platform::ERROR_INVALID_HANDLE});
        break;
    }
}

// Issues the request; a failure is reported and leaves -1 in AX.
void dos_call() {
    issue_request();
    if (dos_registers.carry) {
        report_dos_error(dos_registers.ax);
        dos_registers.ax = static_cast<uint16_t>(DOS_FAILED);
    }
}

// Keeps at most 64 characters of `name`, drops trailing blanks and control characters,
// and stands "Nul" (the null device) for a name with nothing left.
void set_file_name(const char* name) {
    uint16_t length = 0;
    while (length < FILE_NAME_LIMIT && name[length] != '\0') {
        last_file_name[length] = name[length];
        ++length;
    }
    while (length > 0 && static_cast<uint8_t>(last_file_name[length - 1]) <= 0x20) --length;
    if (length == 0) {
        memcpy(last_file_name, "Nul", 3);
        length = 3;
    }
    last_file_name[length] = '\0';
    dos_registers.ds_dx = last_file_name;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

const char* error_text(uint16_t error_code, char* digits, uint16_t capacity) {
    switch (error_code) {
    case platform::ERROR_FILE_NOT_FOUND:
        return messages::TEXT_FILE_NOT_FOUND;
    case platform::ERROR_PATH_NOT_FOUND:
        return messages::TEXT_PATH_NOT_FOUND;
    case platform::ERROR_TOO_MANY_OPEN_FILES:
        return messages::TEXT_TOO_MANY_OPEN;
    case platform::ERROR_ACCESS_DENIED:
        return messages::TEXT_ACCESS_DENIED;
    case ERROR_DISK_FULL:
        return messages::TEXT_DISK_FULL;
    default:
        format_text(digits, capacity, "%u", static_cast<unsigned>(error_code));
        return digits;
    }
}

}  // namespace

bool name_stays_inside(const char* name) {
    if (is_separator(name[0])) return false;
    const char* component = name;
    for (const char* p = name;; ++p) {
        if (*p == ':') return false;
        if (*p == '\0' || is_separator(*p)) {
            // A component of dots alone (blanks aside), two or more, leads upwards.
            uint16_t dots = 0;
            bool only_dots = true;
            for (const char* c = component; c != p; ++c) {
                if (*c == '.') {
                    ++dots;
                } else if (*c != ' ') {
                    only_dots = false;
                }
            }
            if (only_dots && dots >= 2) return false;
            if (*p == '\0') return true;
            component = p + 1;
        }
    }
}

void report_dos_error(uint16_t error_code) {
    char digits[8];
    char line[sizeof(messages::DOS_ERROR_OPEN) + 24 + sizeof(messages::DOS_ERROR_FILE) +
              FILE_NAME_LIMIT + sizeof(messages::DOS_ERROR_CLOSE)];
    int length = format_text(line, sizeof line, "%s%s%s%s%s", messages::DOS_ERROR_OPEN,
                             error_text(error_code, digits, sizeof digits), messages::DOS_ERROR_FILE,
                             last_file_name, messages::DOS_ERROR_CLOSE);
    console_error_line(line, static_cast<uint16_t>(length));
}

int16_t dos_open(const char* name, uint8_t access) {
    for (uint16_t attempt = 0; attempt < OPEN_ATTEMPTS; ++attempt) {
        dos_registers.ax = SERVICE_OPEN + platform::OPEN_DENY_NONE + access;
        set_file_name(name);
        issue_request();
        if (!dos_registers.carry) {
            memcpy(input_file_name, last_file_name, sizeof input_file_name);
            return static_cast<int16_t>(dos_registers.ax);
        }
    }
    return DOS_FAILED;
}

int16_t dos_create(const char* name) {
    dos_registers.ax = SERVICE_CREATE;
    set_file_name(name);
    dos_registers.cx = 0;  // normal attribute
    // The extractor creates only member files, whose names come from the archive: none
    // of them may create or replace a file outside the current directory, nor the
    // archive being read or the extractor itself, whatever the spelling.
    if (!name_stays_inside(last_file_name) ||
        platform::file_is_own_input(last_file_name, input_file_name[0] != '\0' ? input_file_name : nullptr)) {
        report_dos_error(platform::ERROR_ACCESS_DENIED);
        return DOS_FAILED;
    }
    dos_call();
    return static_cast<int16_t>(dos_registers.ax);
}

int16_t dos_read(uint16_t handle, void* buffer, uint16_t count) {
    dos_registers.ax = SERVICE_READ;
    dos_registers.bx = handle;
    dos_registers.cx = count;
    dos_registers.ds_dx = buffer;
    dos_call();
    return static_cast<int16_t>(dos_registers.ax);
}

void dos_write(uint16_t handle, const void* buffer, uint16_t count) {
    dos_registers.ax = SERVICE_WRITE;
    dos_registers.bx = handle;
    dos_registers.cx = count;
    dos_registers.ds_dx = buffer;
    dos_call();
}

void dos_seek(uint16_t handle, uint16_t offset_high, uint16_t offset_low, uint8_t origin) {
    dos_registers.ax = SERVICE_SEEK + origin;
    dos_registers.bx = handle;
    dos_registers.cx = offset_high;
    dos_registers.dx = offset_low;
    dos_call();
}

void dos_close(uint16_t handle) {
    dos_registers.ax = SERVICE_CLOSE;
    dos_registers.bx = handle;
    issue_request();
}

void dos_file_time(uint16_t handle, uint8_t mode, uint16_t& time, uint16_t& date) {
    dos_registers.ax = SERVICE_FILE_TIME + mode;
    dos_registers.bx = handle;
    dos_registers.cx = time;
    dos_registers.dx = date;
    dos_call();
    time = dos_registers.cx;
    date = dos_registers.dx;
}

}  // namespace unspool
