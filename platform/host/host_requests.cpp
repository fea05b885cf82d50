// Where a request's path leads, and Linux failures as DOS error codes.
#include "platform/host/host_requests.h"

#include <errno.h>

#include <utility>

namespace host {

uint16_t dos_error(int linux_error, uint16_t not_found) {
    switch (linux_error) {
        case ENOENT: return not_found;
        // A path component that is not a directory is a path error, whatever the caller passed as
        // `not_found`.
        case ENOTDIR: return platform::ERROR_PATH_NOT_FOUND;
        case EMFILE:
        case ENFILE: return platform::ERROR_TOO_MANY_OPEN_FILES;
        case EBADF: return platform::ERROR_INVALID_HANDLE;
        default: return platform::ERROR_ACCESS_DENIED;  // EACCES, EPERM, EROFS, EISDIR, EEXIST, ENOSPC...
    }
}

// dos_error turns all three into plain access denied, so a full disk can be told apart only from
// the Linux error itself.
bool disk_full(int linux_error) { return linux_error == ENOSPC || linux_error == EDQUOT || linux_error == EFBIG; }

dosnames::Resolved resolve(const char* path, dosnames::Naming naming, bool creating) {
    return dosnames::resolve(path, current_drive_number(), current_directory_parts, naming, creating);
}

Place place_of(const char* path, dosnames::Naming naming, bool creating, RequestFolder* request) {
    dosnames::Resolved where = resolve(path, naming, creating);
    Place place{where.error, where.drive, where.last, {}};
    // The folder is reused only when drive and parts both match, so a second path elsewhere opens
    // its own and replaces the remembered one.
    if (place.error == 0 && request && request->known && request->drive == where.drive && request->parts == where.parts) {
        place.folder = request->folder;
    } else if (place.error == 0) {
        place.error = open_drive_folder(where.drive, where.parts, &place.folder);
        // Only a successful open is remembered. This moves `where.parts` away, so nothing below
        // may read it.
        if (place.error == 0 && request) *request = RequestFolder{true, where.drive, std::move(where.parts), place.folder};
    }
    // Checked last, so a bad path reports its own error even on a read-only drive.
    if (place.error == 0 && creating && drive_read_only(where.drive)) place.error = platform::ERROR_ACCESS_DENIED;
    return place;
}

}  // namespace host
