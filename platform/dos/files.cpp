// File handles, find first and far-buffer transfers through INT 21h.
#include "platform/dos/dos_services.h"
#include "platform/dos/far_memory.h"
#include "platform/platform.h"
#include "platform/runtime.h"

namespace platform {

using dos::call_dos;
using dos::offset_of;
using dos::Registers;

Result file_create(const char* path) {
    Registers r{};
    r.ax = 0x3C00;
    r.cx = 0;  // normal attribute
    r.dx = offset_of(path);
    return call_dos(r);
}

Result file_open(const char* path, uint8_t access) {
    Registers r{};
    r.ax = static_cast<uint16_t>(0x3D00 | access);
    r.dx = offset_of(path);
    return call_dos(r);
}

Result file_read(uint16_t handle, void* buffer, uint16_t count) {
    Registers r{};
    r.ax = 0x3F00;
    r.bx = handle;
    r.cx = count;
    r.dx = offset_of(buffer);
    return call_dos(r);
}

Result file_write(uint16_t handle, const void* buffer, uint16_t count) {
    Registers r{};
    r.ax = 0x4000;
    r.bx = handle;
    r.cx = count;
    r.dx = offset_of(buffer);
    return call_dos(r);
}

Result file_seek(uint16_t handle, int32_t offset, uint8_t origin, uint32_t* new_position) {
    uint32_t bits = static_cast<uint32_t>(offset);
    Registers r{};
    r.ax = static_cast<uint16_t>(0x4200 | origin);
    r.bx = handle;
    r.cx = static_cast<uint16_t>(bits >> 16);
    r.dx = static_cast<uint16_t>(bits);
    Result result = call_dos(r);
    if (result.ok() && new_position != nullptr)
        *new_position = (static_cast<uint32_t>(r.dx) << 16) | r.ax;
    return result;
}

Result file_close(uint16_t handle) {
    Registers r{};
    r.ax = 0x3E00;
    r.bx = handle;
    return call_dos(r);
}

Result file_get_time(uint16_t handle, uint16_t* time, uint16_t* date) {
    Registers r{};
    r.ax = 0x5700;
    r.bx = handle;
    Result result = call_dos(r);
    if (result.ok()) {
        *time = r.cx;
        *date = r.dx;
    }
    return result;
}

Result file_set_time(uint16_t handle, uint16_t time, uint16_t date) {
    Registers r{};
    r.ax = 0x5701;
    r.bx = handle;
    r.cx = time;
    r.dx = date;
    return call_dos(r);
}

Result file_delete(const char* path) {
    Registers r{};
    r.ax = 0x4100;
    r.dx = offset_of(path);
    return call_dos(r);
}

Result file_rename(const char* old_path, const char* new_path) {
    Registers r{};
    r.ax = 0x5600;
    r.dx = offset_of(old_path);
    r.di = offset_of(new_path);  // ES:DI, and ES = DS
    return call_dos(r);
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
    Registers r{};
    r.ax = 0x1A00;
    r.dx = offset_of(&find_area);
    call_dos(r);

    r = Registers{};
    r.ax = 0x4E00;
    r.cx = attributes;
    r.dx = offset_of(pattern);
    Result result = call_dos(r);
    if (result.ok() && found != nullptr) {
        memcpy(found->name, find_area.name, sizeof found->name);
        found->name[sizeof found->name - 1] = '\0';
        found->attribute = find_area.attribute;
        found->size = find_area.size;
    }
    return result;
}

Result file_read_far(uint16_t handle, uint16_t segment, uint16_t count) {
    Registers r{};
    r.ax = 0x3F00;
    r.bx = handle;
    r.cx = count;
    r.dx = 0;
    return call_dos(r, segment);
}

Result file_write_far(uint16_t handle, uint16_t segment, uint16_t count) {
    Registers r{};
    r.ax = 0x4000;
    r.bx = handle;
    r.cx = count;
    r.dx = 0;
    return call_dos(r, segment);
}

}  // namespace platform
