// The DOS handles of the Linux platform: what each stands on (a file, the console, the
// null device), with the read-ahead of files opened for reading only, and the reads and
// writes through them. Host-only; the file services open handles here.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/common/dos_names.h"
#include "platform/host/host_folders.h"
#include "platform/platform.h"

namespace host {

enum class HandleKind : uint8_t { unused, file, null, console };

// The programs read their files 512 bytes at a time; a file opened for reading only is
// read in blocks of this size underneath, and the program is handed its bytes from there.
constexpr size_t READ_AHEAD_BYTES = 32768;

struct ReadAhead {
    std::unique_ptr<uint8_t[]> bytes;  // READ_AHEAD_BYTES, made at the first read
    size_t start = 0;                  // the unread bytes are [start, end)
    size_t end = 0;
    off_t file_end = 0;                // the file's offset of bytes[end]: where Linux stands
    size_t unread() const { return end - start; }
    off_t position() const { return file_end - static_cast<off_t>(unread()); }  // where the program stands
    off_t first() const { return file_end - static_cast<off_t>(end); }         // the offset of bytes[0]
};

struct Handle {
    HandleKind kind = HandleKind::unused;
    int fd = -1;
    uint8_t access = 0;  // low three bits of the open mode
    dev_t device = 0;    // of the file, for a write that must drop what others read ahead
    ino_t inode = 0;
    ReadAhead ahead;     // used by read-only file handles only
    // A file this open made (O_EXCL) is new: no handle opened before it is on it, so its
    // identity is asked of Linux only once a handle opened after it could be.
    bool identity_known = true;
    uint64_t opened = 0;  // the order of the opens, for the above
    bool reads_ahead() const { return kind == HandleKind::file && access == platform::OPEN_READ; }
};

extern std::array<Handle, dosnames::HANDLE_COUNT> handles;

Handle* handle_of(uint16_t handle);  // nothing for a handle not in use
int free_handle();                   // -1 when every one is in use
platform::Result open_device(dosnames::Device device, uint8_t access);

// Opens `name` in `folder` as a handle (see host_handles.cpp); `opened`, when given, is
// the status of what was opened. errno is left as a failure gave it.
platform::Result open_in(const FolderChain& folder, const std::string& name, int flags, uint8_t access,
                         mode_t mode = 0666, struct stat* opened = nullptr);

// Whether a handle of the program is on that file.
bool open_in_program(dev_t device, ino_t inode);
// Bytes read ahead on handles of a file about to change are given back to the file.
void drop_read_ahead(dev_t device, ino_t inode);

platform::Result read_into(uint16_t handle, uint8_t* buffer, uint16_t count);
platform::Result write_from(uint16_t handle, const uint8_t* buffer, uint16_t count);

}  // namespace host
