// DOS file services on Linux files: create, open, delete and rename. Each request is
// resolved the DOS way (dos_names.h) and then found on disk without regard to case,
// inside the drive's folder (host_folders.h); Linux failures come back as the DOS error
// codes of the same conditions (host_requests.h). Only regular files are files: whatever else lies under a name is refused
// with "access denied", and is never opened in a way that could wait.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/common/dos_names.h"
#include "platform/host/host_folders.h"
#include "platform/host/host_handles.h"
#include "platform/host/host_internal.h"
#include "platform/host/host_requests.h"
#include "platform/platform.h"

namespace host {
namespace {

using platform::Result;

bool same_folder(const FolderChain& a, const FolderChain& b) {
    struct stat sa, sb;
    return fstat(a.fd(), &sa) == 0 && fstat(b.fd(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// On DOS any .COM or .EXE can be run: one created here can be too (the installer copies
// the extractor and runs it through the command interpreter).
mode_t mode_for(const std::string& dos_name) {
    size_t dot = dos_name.rfind('.');
    std::string extension = dot == std::string::npos ? "" : dos_name.substr(dot);
    return extension == ".COM" || extension == ".EXE" ? 0777 : 0666;
}

// A create over an existing regular file that is not open here leaves an empty file under
// the name at once, as DOS does: a new one, with the old one's permissions and group. The
// old file is not cut in place: ext4 writes a file cut to nothing out to the disk when it
// is closed, which made extracting over a run's files about three times as slow as into an
// empty folder (22 ms against 8 ms for the large imploded archive); a new file is written
// when the kernel pleases. A file with other names needs a new file anyway (its other names
// keep the old bytes), and so does a program that is running, which Linux will not let be
// written. Gives false when the name went since the look, or another appeared after the
// old file went: the caller looks again. The new file keeps the old one's group also in a
// folder that gives new files a group of its own; a folder that will not let the old name
// go leaves it as it was.
bool replace_with_new_file(const Entry& entry, Result* created) {
    const struct stat& old = entry.st;
    if (free_handle() < 0) {
        *created = failed(platform::ERROR_TOO_MANY_OPEN_FILES);
        return true;
    }
    if (unlinkat(entry.where.fd(), entry.name.c_str(), 0) != 0) {
        const int error = errno;
        *created = failed(dos_error(error, platform::ERROR_ACCESS_DENIED));
        return error != ENOENT;
    }
    errno = 0;
    struct stat made;
    *created = open_in(entry.where, entry.name, O_RDWR | O_CREAT | O_EXCL, platform::OPEN_READ_WRITE, old.st_mode & 0777,
                       &made);
    if (!created->ok()) {
        int error = errno;
        note_change(entry.where, entry.name, false);
        errno = error;
        return error != EEXIST;
    }
    const int fd = handles[created->value].fd;
    if ((made.st_mode & 0777) != (old.st_mode & 0777)) fchmod(fd, old.st_mode & 0777);  // whatever the umask
    if (made.st_gid != old.st_gid && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) { /* stays the folder's */ }
    note_change(entry.where, entry.name, true);
    return true;
}

}  // namespace

bool file_identity(const char* dos_path, struct stat* st, RequestFolder* request) {
    Place place = place_of(dos_path, dosnames::Naming::file, false, request);
    if (place.error) return false;
    Entry entry = look_up(place.folder, place.dos_name);
    if (entry.kind != EntryKind::file) return false;
    *st = entry.st;
    return true;
}

}  // namespace host

namespace platform {

using host::done;
using host::failed;

Result file_create(const char* path) {
    host::Place place = host::place_of(path, dosnames::Naming::file, true);
    if (place.error) return failed(place.error);
    if (dosnames::Device device = dosnames::device_of(place.dos_name); device != dosnames::Device::none)
        return host::open_device(device, OPEN_READ_WRITE);
    // A name that appears between the look and the creation is looked at again, and the
    // folder with it.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) place.folder.forget_status();
        host::Entry entry = host::look_up(place.folder, place.dos_name);
        if (entry.kind == host::EntryKind::file) {
            if (host::read_only(entry.st)) return failed(ERROR_ACCESS_DENIED);
            host::drop_read_ahead(entry.st.st_dev, entry.st.st_ino);
            if (host::open_in_program(entry.st.st_dev, entry.st.st_ino)) {
                // A handle on it sees it cut, as on DOS.
                return host::open_in(entry.where, entry.name, O_RDWR | O_TRUNC, OPEN_READ_WRITE);
            }
            Result replaced;
            if (host::replace_with_new_file(entry, &replaced)) return replaced;
            continue;
        }
        if (entry.kind != host::EntryKind::missing) return failed(ERROR_ACCESS_DENIED);
        errno = 0;
        Result created = host::open_in(entry.where, entry.name, O_RDWR | O_CREAT | O_EXCL, OPEN_READ_WRITE,
                                       host::mode_for(place.dos_name));
        if (created.ok()) host::note_change(entry.where, entry.name, true);
        if (created.ok() || errno != EEXIST) return created;
    }
    return failed(ERROR_ACCESS_DENIED);
}

Result file_open(const char* path, uint8_t access) {
    uint8_t mode = access & 0x07;
    if (mode > OPEN_READ_WRITE) return failed(dosnames::ERROR_INVALID_ACCESS);
    host::Place place = host::place_of(path, dosnames::Naming::file);
    if (place.error) return failed(place.error);
    if (dosnames::Device device = dosnames::device_of(place.dos_name); device != dosnames::Device::none)
        return host::open_device(device, mode);
    host::Entry entry = host::look_up(place.folder, place.dos_name);
    if (entry.kind == host::EntryKind::missing) return failed(ERROR_FILE_NOT_FOUND);
    if (entry.kind != host::EntryKind::file) return failed(ERROR_ACCESS_DENIED);
    if (mode != OPEN_READ && (host::read_only(entry.st) || host::drive_read_only(place.drive))) return failed(ERROR_ACCESS_DENIED);
    int flags = mode == OPEN_READ ? O_RDONLY : mode == OPEN_WRITE ? O_WRONLY : O_RDWR;
    struct stat opened_st;
    Result opened = host::open_in(entry.where, entry.name, flags, mode, 0666, &opened_st);
    // A file with other names (which may lie anywhere, outside the drive too) is not
    // written through one of them: a create gives the name a file of its own, an open
    // for writing, which must keep the bytes, is refused.
    if (opened.ok() && mode != OPEN_READ && opened_st.st_nlink > 1) {
        file_close(opened.value);
        return failed(ERROR_ACCESS_DENIED);
    }
    return opened;
}

// A link goes as a name: the link itself is removed or renamed, never what it leads to.
Result file_delete(const char* path) {
    host::Place place = host::place_of(path, dosnames::Naming::file);
    if (place.error) return failed(place.error);
    if (dosnames::device_of(place.dos_name) != dosnames::Device::none) return failed(ERROR_ACCESS_DENIED);
    host::Entry entry = host::look_up(place.folder, place.dos_name);
    if (entry.kind == host::EntryKind::missing) return failed(ERROR_FILE_NOT_FOUND);
    if (entry.kind == host::EntryKind::folder || entry.kind == host::EntryKind::other) return failed(ERROR_ACCESS_DENIED);
    if (!entry.through_link && host::read_only(entry.st)) return failed(ERROR_ACCESS_DENIED);
    if (host::drive_read_only(place.drive)) return failed(ERROR_ACCESS_DENIED);
    if (unlinkat(entry.named_where.fd(), entry.named_name.c_str(), 0) != 0)
        return failed(host::dos_error(errno, ERROR_FILE_NOT_FOUND));
    host::note_change(entry.named_where, entry.named_name, false);
    return done();
}

Result file_rename(const char* old_path, const char* new_path) {
    host::Place from = host::place_of(old_path, dosnames::Naming::file);
    if (from.error) return failed(from.error);
    host::Entry source = host::look_up(from.folder, from.dos_name);
    if (source.kind == host::EntryKind::missing) return failed(ERROR_FILE_NOT_FOUND);
    host::Place to = host::place_of(new_path, dosnames::Naming::file, true);
    if (to.error == 0 && to.drive != from.drive) return failed(dosnames::ERROR_NOT_SAME_DEVICE);
    if (to.error) return failed(to.error);
    if (dosnames::device_of(to.dos_name) != dosnames::Device::none) return failed(ERROR_ACCESS_DENIED);
    if (!source.through_link && source.kind == host::EntryKind::other) return failed(ERROR_ACCESS_DENIED);
    if (host::look_up(to.folder, to.dos_name).kind != host::EntryKind::missing) return failed(ERROR_ACCESS_DENIED);
    if (!source.through_link && source.kind == host::EntryKind::folder && !host::same_folder(from.folder, to.folder))
        return failed(ERROR_ACCESS_DENIED);  // renamed in place only
    int moved = renameat2(source.named_where.fd(), source.named_name.c_str(), to.folder.fd(), to.dos_name.c_str(),
                          RENAME_NOREPLACE);
    if (moved != 0 && (errno == EINVAL || errno == ENOSYS))  // a file system that cannot promise it
        moved = renameat(source.named_where.fd(), source.named_name.c_str(), to.folder.fd(), to.dos_name.c_str());
    if (moved != 0) return failed(errno == EEXIST ? ERROR_ACCESS_DENIED : host::dos_error(errno, ERROR_FILE_NOT_FOUND));
    host::note_change(source.named_where, source.named_name, false);
    host::note_change(to.folder, to.dos_name, true);
    return done();
}

}  // namespace platform
