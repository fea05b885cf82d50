// File handles, find first and far-buffer transfers through INT 21h.
#include "platform/dos/dos_services.h"
#include "platform/platform.h"
#include "platform/runtime.h"

namespace platform {

using dos::handle_request;
using dos::offset_of;
using dos::path_request;

Result file_create(const char* path) { return path_request(0x3C00, path, 0); }  // normal attribute

Result file_open(const char* path, uint8_t access) {
    return path_request(static_cast<uint16_t>(0x3D00 | access), path);
}

Result file_read(uint16_t handle, void* buffer, uint16_t count) {
    return handle_request(0x3F00, handle, count, offset_of(buffer));
}

Result file_write(uint16_t handle, const void* buffer, uint16_t count) {
    return handle_request(0x4000, handle, count, offset_of(buffer));
}

Result file_seek(uint16_t handle, int32_t offset, uint8_t origin, uint32_t* new_position) {
    uint32_t bits = static_cast<uint32_t>(offset);
    dos::Registers answer;
    Result result = handle_request(static_cast<uint16_t>(0x4200 | origin), handle,
                                   static_cast<uint16_t>(bits >> 16), static_cast<uint16_t>(bits),
                                   &answer);
    if (result.ok() && new_position != nullptr)
        *new_position = (static_cast<uint32_t>(answer.dx) << 16) | answer.ax;
    return result;
}

Result file_close(uint16_t handle) { return handle_request(0x3E00, handle); }

Result file_get_time(uint16_t handle, uint16_t* time, uint16_t* date) {
    dos::Registers answer;
    Result result = handle_request(0x5700, handle, 0, 0, &answer);
    if (result.ok()) {
        *time = answer.cx;
        *date = answer.dx;
    }
    return result;
}

Result file_set_time(uint16_t handle, uint16_t time, uint16_t date) {
    return handle_request(0x5701, handle, time, date);
}

Result file_delete(const char* path) { return path_request(0x4100, path); }

void remove_if_stopped(const char*) {}  // nothing ends a DOS program from outside

Result file_rename(const char* old_path, const char* new_path) {
    dos::Registers r{};
    r.ax = 0x5600;
    r.dx = offset_of(old_path);
    r.di = offset_of(new_path);  // ES:DI, and ES = DS
    return dos::call_dos(r);
}

namespace {

// What 4Eh leaves in the disk transfer area.
struct FindResult {
    uint8_t reserved[21];
    uint8_t attribute;
    uint16_t time;
    uint16_t date;
    uint32_t size;
    char name[13];
} __attribute__((packed));
static_assert(sizeof(FindResult) == 43);

FindResult find_area;

}  // namespace

// Our own transfer area, set for each search: the default one at PSP:80h lies outside
// the near segment (and on top of the command tail).
Result find_first(const char* pattern, uint16_t attributes, FoundFile* found) {
    dos::Registers r{};
    r.ax = 0x1A00;
    r.dx = offset_of(&find_area);
    dos::call_dos(r);

    Result result = path_request(0x4E00, pattern, attributes);
    if (result.ok() && found != nullptr) {
        memcpy(found->name, find_area.name, sizeof found->name);
        found->name[sizeof found->name - 1] = '\0';
        found->attribute = find_area.attribute;
        found->size = find_area.size;
    }
    return result;
}

// DS:DX = segment:0000 for the transfer.
Result file_read_far(uint16_t handle, uint16_t segment, uint16_t count) {
    dos::Registers r{0x3F00, handle, count, 0, 0, 0};
    return dos::call_dos(r, segment);
}

Result file_write_far(uint16_t handle, uint16_t segment, uint16_t count) {
    dos::Registers r{0x4000, handle, count, 0, 0, 0};
    return dos::call_dos(r, segment);
}

}  // namespace platform
