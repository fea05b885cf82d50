// DOS directories and drives on Linux: the current directory of each drive, changing
// into and making directories, the current drive and the free space of a drive's folder.
#include <errno.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/common/dos_names.h"
#include "platform/host/host_folders.h"
#include "platform/host/host_internal.h"
#include "platform/host/host_platform.h"
#include "platform/host/host_requests.h"
#include "platform/platform.h"

namespace platform {

using host::failed;
using host::done;

Result dir_current(uint8_t drive, char* buffer) {
    // Drive 0 means the current drive and 1 the first one, so 3 gives index 2; without the zero
    // case, 0 would wrap to 255.
    uint8_t index = drive == 0 ? host::current_drive_number() : static_cast<uint8_t>(drive - 1);
    const std::vector<std::string>* current = host::current_directory_parts(index);
    if (current == nullptr) return failed(ERROR_INVALID_DRIVE);
    std::string text = dosnames::join(*current);
    std::memcpy(buffer, text.c_str(), text.size() + 1);  // at most 63 characters, see dos_names.h
    return done();
}

Result dir_change(const char* path) {
    dosnames::Resolved where = host::resolve(path, dosnames::Naming::directory);
    if (where.error) return failed(where.error);
    host::FolderChain folder;
    // Opening the folder only proves that it can be reached; on an error the drive keeps its old
    // current directory.
    if (uint16_t error = host::open_drive_folder(where.drive, where.parts, &folder)) return failed(error);
    host::set_current_directory(where.drive, where.parts);
    return done();
}

Result dir_make(const char* path) {
    dosnames::Resolved where = host::resolve(path, dosnames::Naming::directory);
    if (where.error) return failed(where.error);
    // This must come before the last part is taken off below, since back() and pop_back() need a
    // part to work on.
    if (where.parts.empty()) return failed(ERROR_ACCESS_DENIED);  // the root is always there
    if (host::drive_read_only(where.drive)) return failed(ERROR_ACCESS_DENIED);
    std::string name = where.parts.back();
    where.parts.pop_back();
    host::FolderChain folder;
    if (uint16_t error = host::open_drive_folder(where.drive, where.parts, &folder)) return failed(error);
    // The look-up disregards case, whereas mkdirat on a case-sensitive file system would make
    // "SUB" beside an existing "sub".
    if (host::look_up(folder, name).kind != host::EntryKind::missing) return failed(ERROR_ACCESS_DENIED);
    if (mkdirat(folder.fd(), name.c_str(), 0777) != 0) return failed(host::dos_error(errno, ERROR_PATH_NOT_FOUND));
    host::note_change(folder, name, true);
    return done();
}

uint8_t drive_current() { return host::current_drive_number(); }

// The result is a fixed count of drives, the same whichever drive is asked for.
uint8_t drive_select(uint8_t drive) {
    host::set_current_drive(drive);
    return dosnames::LAST_DRIVE_COUNT;
}

FreeSpace drive_free_space(uint8_t drive) {
    uint8_t index = drive == 0 ? host::current_drive_number() : static_cast<uint8_t>(drive - 1);
    struct statvfs vfs;
    // The mapping is tested first, so a folder is asked for only when the drive has one.
    if (!host::drive_mapped(index) || statvfs(host::drive_folder(index).c_str(), &vfs) != 0)
        return FreeSpace{0xFFFF, 0, 0, 0};
    // f_bavail leaves out blocks reserved for root; both counts are in units of f_frsize, widened
    // before multiplying so that large disks don't overflow.
    return host::free_space_figures(static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize,
                                    static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize);
}

}  // namespace platform
