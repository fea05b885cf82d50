// DOS find first on Linux folders: the entry whose DOS name matches the pattern and comes
// first by name (directory order differs between disks), links followed within the drive.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "platform/common/dos_names.h"
#include "platform/host/host_folders.h"
#include "platform/host/host_requests.h"
#include "platform/platform.h"

namespace platform {

using host::failed;
using host::done;

Result find_first(const char* pattern, uint16_t attributes, FoundFile* found) {
    dosnames::Resolved where = host::resolve(pattern, dosnames::Naming::pattern);
    if (where.error == ERROR_FILE_NOT_FOUND) return failed(ERROR_NO_MORE_FILES);
    if (where.error) return failed(where.error);
    host::FolderChain folder;
    if (uint16_t error = host::open_drive_folder(where.drive, where.parts, &folder)) return failed(error);
    int listing = openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listing < 0 ? nullptr : fdopendir(listing);
    if (dir == nullptr) {
        if (listing >= 0) ::close(listing);
        return failed(host::dos_error(errno, ERROR_PATH_NOT_FOUND));
    }
    FoundFile best{};
    bool any = false;
    while (dirent* entry = readdir(dir)) {  // directory order differs between disks: the first by name wins
        std::optional<std::string> name = dosnames::dos_name_of(entry->d_name);
        if (!name || !dosnames::matches_pattern(*name, where.last)) continue;
        if (any && std::strcmp(name->c_str(), best.name) >= 0) continue;
        host::Entry found_entry = host::look_up_linux(folder, entry->d_name);  // links within the drive only
        if (found_entry.kind != host::EntryKind::file && found_entry.kind != host::EntryKind::folder) continue;
        const struct stat& st = found_entry.st;
        uint8_t attribute;
        if (S_ISREG(st.st_mode))
            attribute = static_cast<uint8_t>(dosnames::ATTRIBUTE_ARCHIVE | (host::read_only(st) ? dosnames::ATTRIBUTE_READ_ONLY : 0));
        else if (S_ISDIR(st.st_mode) && (attributes & dosnames::ATTRIBUTE_DIRECTORY))
            attribute = dosnames::ATTRIBUTE_DIRECTORY;
        else
            continue;
        std::memset(&best, 0, sizeof best);
        std::memcpy(best.name, name->c_str(), name->size());  // 8.3: at most 12 characters
        best.attribute = attribute;
        best.size = S_ISREG(st.st_mode) ? static_cast<uint32_t>(std::min<off_t>(st.st_size, 0xFFFFFFFF)) : 0;
        any = true;
    }
    closedir(dir);
    if (!any) return failed(ERROR_NO_MORE_FILES);
    if (found) *found = best;
    return done();
}

}  // namespace platform
