// DOS file, directory and drive services on Linux files. Each request is resolved the DOS
// way (dos_names.h) and then found on disk without regard to case, inside the drive's
// folder (host_folders.h); Linux failures come back as the DOS error codes of the same
// conditions. Only regular files are files: whatever else lies under a name is refused
// with "access denied", and is never opened in a way that could wait.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/common/dos_names.h"
#include "platform/host/host_folders.h"
#include "platform/host/host_internal.h"
#include "platform/host/host_platform.h"
#include "platform/host/local_time.h"
#include "platform/platform.h"

namespace host {
namespace {

using platform::Result;

using namespace dosnames;  // the figures both platforms answer with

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

uint64_t opens_so_far = 0;

// A handle on something that is not a file on disk.
Handle device_handle(HandleKind kind, int fd, uint8_t access) {
    Handle h;
    h.kind = kind;
    h.fd = fd;
    h.access = access;
    return h;
}

std::array<Handle, HANDLE_COUNT> handles = {
    device_handle(HandleKind::console, 0, platform::OPEN_READ_WRITE),
    device_handle(HandleKind::console, 1, platform::OPEN_READ_WRITE),
    device_handle(HandleKind::console, 2, platform::OPEN_READ_WRITE),
};

platform::ConsoleSink console_sink = nullptr;

Result failed(uint16_t error) { return Result{0, error}; }
Result done(uint16_t value = 0) { return Result{value, 0}; }

uint16_t dos_error(int linux_error, uint16_t not_found) {
    switch (linux_error) {
        case ENOENT: return not_found;
        case ENOTDIR: return platform::ERROR_PATH_NOT_FOUND;
        case EMFILE:
        case ENFILE: return platform::ERROR_TOO_MANY_OPEN_FILES;
        case EBADF: return platform::ERROR_INVALID_HANDLE;
        default: return platform::ERROR_ACCESS_DENIED;  // EACCES, EPERM, EROFS, EISDIR, EEXIST, ENOSPC...
    }
}

bool disk_full(int linux_error) { return linux_error == ENOSPC || linux_error == EDQUOT || linux_error == EFBIG; }

// The read-only attribute of DOS is the owner's write permission here; it is checked by
// hand so that it holds for root too.
bool read_only(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

dosnames::Resolved resolve(const char* path, dosnames::Naming naming, bool creating = false) {
    return dosnames::resolve(path, current_drive_number(), current_directory_parts, naming, creating);
}

// Where a file request lands: the folder, opened inside its drive, and the last name.
struct Place {
    uint16_t error;
    uint8_t drive;
    std::string dos_name;
    FolderChain folder;
};

Place place_of(const char* path, dosnames::Naming naming, bool creating = false, RequestFolder* request = nullptr) {
    dosnames::Resolved where = resolve(path, naming, creating);
    Place place{where.error, where.drive, where.last, {}};
    if (place.error == 0 && request && request->known && request->drive == where.drive && request->parts == where.parts) {
        place.folder = request->folder;
    } else if (place.error == 0) {
        place.error = open_drive_folder(where.drive, where.parts, &place.folder);
        if (place.error == 0 && request) *request = RequestFolder{true, where.drive, std::move(where.parts), place.folder};
    }
    if (place.error == 0 && creating && drive_read_only(where.drive)) place.error = platform::ERROR_ACCESS_DENIED;
    return place;
}

bool same_folder(const FolderChain& a, const FolderChain& b) {
    struct stat sa, sb;
    return fstat(a.fd(), &sa) == 0 && fstat(b.fd(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

Handle* handle_of(uint16_t handle) {
    if (handle >= HANDLE_COUNT || handles[handle].kind == HandleKind::unused) return nullptr;
    return &handles[handle];
}

int free_handle() {
    for (int i = 0; i < HANDLE_COUNT; ++i)
        if (handles[i].kind == HandleKind::unused) return i;
    return -1;
}

Result open_device(dosnames::Device device, uint8_t access) {
    int slot = free_handle();
    if (slot < 0) return failed(platform::ERROR_TOO_MANY_OPEN_FILES);
    handles[slot] = device == dosnames::Device::console ? device_handle(HandleKind::console, 1, access)
                                                        : device_handle(HandleKind::null, -1, access);
    return done(static_cast<uint16_t>(slot));
}

// On DOS any .COM or .EXE can be run: one created here can be too (the installer copies
// the extractor and runs it through the command interpreter).
mode_t mode_for(const std::string& dos_name) {
    size_t dot = dos_name.rfind('.');
    std::string extension = dot == std::string::npos ? "" : dos_name.substr(dot);
    return extension == ".COM" || extension == ".EXE" ? 0777 : 0666;
}

// False when Linux cannot say (the handle is then taken to be on any file).
bool learn_identity(Handle& h) {
    if (h.identity_known) return true;
    struct stat st;
    if (fstat(h.fd, &st) != 0) return false;
    h.device = st.st_dev;
    h.inode = st.st_ino;
    h.identity_known = true;
    return true;
}

bool on_file(Handle& h, dev_t device, ino_t inode) {
    return !learn_identity(h) || (h.device == device && h.inode == inode);
}

bool open_in_program(dev_t device, ino_t inode) {
    for (Handle& h : handles)
        if (h.kind == HandleKind::file && on_file(h, device, inode)) return true;
    return false;
}

void give_back_read_ahead(Handle& h) {
    off_t position = h.ahead.position();
    if (lseek(h.fd, position, SEEK_SET) == position) h.ahead.file_end = position;
    h.ahead.start = h.ahead.end = 0;
}

// Bytes read ahead on another handle of a file about to change are given back to the
// file: the next read there sees the change, as it would without the read-ahead.
void drop_read_ahead(dev_t device, ino_t inode) {
    for (Handle& h : handles)
        if (h.reads_ahead() && h.ahead.end != 0 && on_file(h, device, inode)) give_back_read_ahead(h);
}

// The same for a write through `writer`.
void drop_read_ahead_of(Handle& writer) {
    for (Handle& h : handles) {
        if (!h.reads_ahead() || h.ahead.end == 0) continue;
        if (!writer.identity_known && h.opened < writer.opened) continue;  // on a file that was there before
        if (on_file(writer, h.device, h.inode)) give_back_read_ahead(h);
    }
}

// Opens `name` in `folder` as a handle. O_NOFOLLOW: a link put there since the look leads
// nowhere; O_NONBLOCK: a FIFO put there cannot hold the program (a file made by this very
// open, O_EXCL, is none); and whatever was opened must be a regular file, as a file made
// by the open always is. errno is left as the failure gave it.
Result open_in(const FolderChain& folder, const std::string& name, int flags, uint8_t access, mode_t mode = 0666,
               struct stat* opened = nullptr) {
    int slot = free_handle();
    if (slot < 0) return failed(platform::ERROR_TOO_MANY_OPEN_FILES);
    const bool made_here = (flags & O_EXCL) != 0;
    int fd = openat(folder.fd(), name.c_str(), flags | O_NOFOLLOW | (made_here ? 0 : O_NONBLOCK) | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) return failed(errno == ELOOP ? platform::ERROR_ACCESS_DENIED : dos_error(errno, platform::ERROR_FILE_NOT_FOUND));
    Handle h{HandleKind::file, fd, access, 0, 0, {}, true, ++opens_so_far};
    if (made_here && opened == nullptr) {
        h.identity_known = false;
    } else {
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            errno = 0;
            return failed(platform::ERROR_ACCESS_DENIED);
        }
        if (!made_here) fcntl(fd, F_SETFL, 0);  // a regular file: back to waiting reads and writes (no other status flag is used)
        h.device = st.st_dev;
        h.inode = st.st_ino;
        if (opened) *opened = st;
    }
    handles[slot] = std::move(h);
    return done(static_cast<uint16_t>(slot));
}

// A name that has other names besides gets a file of its own (its other names may lie
// anywhere, outside the drive too, and keep the old bytes, as a link's target does):
// with the old one's permissions and group (also in a folder that gives new files a
// group of its own). The old file goes first so that its name is free; a folder that
// will not let it go leaves the name as it was. Gives false with errno EEXIST when a name
// appeared after the old file went.
bool give_name_a_new_file(const Entry& entry, const struct stat& old, Result* created) {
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

// A create over an existing regular file that is not open here cuts it to nothing at
// once, as DOS does: the file stays the same file, with its permissions, owner and group.
// A file with other names gets a new one instead, and so does a program that is running,
// which Linux will not let be written. Gives false when the name went since the look, or
// another appeared after the old file went: the caller looks again.
bool cut_or_replace(const Entry& entry, Result* created) {
    errno = 0;
    struct stat opened;
    *created = open_in(entry.where, entry.name, O_RDWR, platform::OPEN_READ_WRITE, 0666, &opened);
    if (!created->ok() && errno == ETXTBSY) return give_name_a_new_file(entry, entry.st, created);  // a program running
    if (!created->ok()) return errno != ENOENT;
    const int fd = handles[created->value].fd;
    if (opened.st_nlink > 1) {
        ::close(fd);
        handles[created->value] = Handle{};
        return give_name_a_new_file(entry, opened, created);
    }
    if (opened.st_size > 0 && ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        handles[created->value] = Handle{};
        *created = failed(dos_error(error, platform::ERROR_ACCESS_DENIED));
    }
    return true;
}

ssize_t read_fd(int fd, uint8_t* buffer, size_t count) {
    ssize_t n;
    while ((n = ::read(fd, buffer, count)) < 0 && errno == EINTR) {
    }
    return n;
}

// The next bytes of a read-only file: from what was read ahead, else a block read ahead
// now (or the caller's buffer filled directly when it wants a block or more).
ssize_t read_ahead(Handle& h, uint8_t* buffer, size_t count) {
    ReadAhead& ahead = h.ahead;
    if (ahead.unread() == 0) {
        ahead.start = ahead.end = 0;
        if (count >= READ_AHEAD_BYTES) {
            ssize_t n = read_fd(h.fd, buffer, count);
            if (n > 0) ahead.file_end += n;
            return n;
        }
        if (!ahead.bytes) ahead.bytes = std::make_unique<uint8_t[]>(READ_AHEAD_BYTES);
        ssize_t n = read_fd(h.fd, ahead.bytes.get(), READ_AHEAD_BYTES);
        if (n <= 0) return n;
        ahead.end = static_cast<size_t>(n);
        ahead.file_end += n;
    }
    size_t take = std::min(count, ahead.unread());
    std::memcpy(buffer, ahead.bytes.get() + ahead.start, take);
    ahead.start += take;
    return static_cast<ssize_t>(take);
}

Result read_into(uint16_t handle, uint8_t* buffer, uint16_t count) {
    screen_hooks().render_if_due();
    Handle* h = handle_of(handle);
    if (h == nullptr) return failed(platform::ERROR_INVALID_HANDLE);
    if (h->kind == HandleKind::null) return done(0);
    if (h->access == platform::OPEN_WRITE) return failed(platform::ERROR_ACCESS_DENIED);
    bool buffered = h->reads_ahead();
    size_t total = 0;
    while (total < count) {
        ssize_t n = buffered ? read_ahead(*h, buffer + total, count - total) : read_fd(h->fd, buffer + total, count - total);
        if (n < 0) {
            if (total) break;
            return failed(dos_error(errno, platform::ERROR_ACCESS_DENIED));
        }
        if (n == 0) break;
        total += static_cast<size_t>(n);
        if (h->kind == HandleKind::console) break;  // a console read gives what is there
    }
    return done(static_cast<uint16_t>(total));
}

// Writes all it can: a disk that takes only part gives the short count, no error.
Result write_out(int fd, const uint8_t* buffer, uint16_t count) {
    size_t total = 0;
    while (total < count) {
        ssize_t n = ::write(fd, buffer + total, count - total);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (total || disk_full(errno)) break;
            return failed(dos_error(errno, platform::ERROR_ACCESS_DENIED));
        }
        total += static_cast<size_t>(n);
    }
    return done(static_cast<uint16_t>(total));
}

Result write_from(uint16_t handle, const uint8_t* buffer, uint16_t count) {
    screen_hooks().render_if_due();
    Handle* h = handle_of(handle);
    if (h == nullptr) return failed(platform::ERROR_INVALID_HANDLE);
    switch (h->kind) {
        case HandleKind::null: return done(count);
        case HandleKind::console:
            if (console_sink != nullptr && h->fd == 1) {
                console_sink(buffer, count);
                return done(count);
            }
            if (console_is_terminal(h->fd)) {
                write_to_terminal(h->fd, buffer, count);
                return done(count);
            }
            return write_out(h->fd, buffer, count);
        default: break;
    }
    if (h->access == platform::OPEN_READ) return failed(platform::ERROR_ACCESS_DENIED);
    drop_read_ahead_of(*h);
    if (count == 0) {  // DOS: a write of nothing sets the file's end at the pointer
        off_t here = lseek(h->fd, 0, SEEK_CUR);
        if (here < 0 || ftruncate(h->fd, here) != 0) return failed(dos_error(errno, platform::ERROR_ACCESS_DENIED));
        return done(0);
    }
    return write_out(h->fd, buffer, count);
}

// ---- memory blocks: segments are handles into this table ----
constexpr int BLOCK_COUNT = 16;
constexpr uint16_t FIRST_SEGMENT = 0x2000;
constexpr uint16_t SEGMENT_STEP = 0x0800;
constexpr uint32_t CONVENTIONAL_PARAGRAPHS = 0x9000;  // what a DOS program might find free

std::array<std::vector<uint8_t>, BLOCK_COUNT> blocks;
std::array<bool, BLOCK_COUNT> block_used{};

std::vector<uint8_t>* block_of(uint16_t segment) {
    if (segment < FIRST_SEGMENT || (segment - FIRST_SEGMENT) % SEGMENT_STEP) return nullptr;
    size_t index = (segment - FIRST_SEGMENT) / SEGMENT_STEP;
    return index < BLOCK_COUNT && block_used[index] ? &blocks[index] : nullptr;
}

}  // namespace

void close_all_files() {
    for (int i = 3; i < HANDLE_COUNT; ++i) {
        if (handles[i].kind == HandleKind::file) ::close(handles[i].fd);
        handles[i] = Handle{};
    }
}

bool file_identity(const char* dos_path, struct stat* st, RequestFolder* request) {
    Place place = place_of(dos_path, dosnames::Naming::file, false, request);
    if (place.error) return false;
    Entry entry = look_up(place.folder, place.dos_name);
    if (entry.kind != EntryKind::file) return false;
    *st = entry.st;
    return true;
}

void set_sink(platform::ConsoleSink sink) { console_sink = sink; }
platform::ConsoleSink sink() { return console_sink; }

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
            if (host::cut_or_replace(entry, &replaced)) return replaced;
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

Result file_read(uint16_t handle, void* buffer, uint16_t count) {
    return host::read_into(handle, static_cast<uint8_t*>(buffer), count);
}

Result file_write(uint16_t handle, const void* buffer, uint16_t count) {
    return host::write_from(handle, static_cast<const uint8_t*>(buffer), count);
}

Result file_seek(uint16_t handle, int32_t offset, uint8_t origin, uint32_t* new_position) {
    host::Handle* h = host::handle_of(handle);
    if (h == nullptr) return failed(ERROR_INVALID_HANDLE);
    if (origin > SEEK_FROM_END) return failed(dosnames::ERROR_INVALID_FUNCTION);
    uint32_t position = 0;
    if (h->kind == host::HandleKind::file) {
        host::ReadAhead& ahead = h->ahead;
        bool buffered = h->reads_ahead();
        off_t base = 0;
        if (origin == SEEK_FROM_CURRENT) base = buffered ? ahead.position() : lseek(h->fd, 0, SEEK_CUR);
        if (origin == SEEK_FROM_END) {
            base = lseek(h->fd, 0, SEEK_END);
            ahead.start = ahead.end = 0;
            ahead.file_end = base;
        }
        if (base < 0) return failed(host::dos_error(errno, ERROR_INVALID_HANDLE));
        position = static_cast<uint32_t>(base) + static_cast<uint32_t>(offset);  // DOS keeps it modulo 2^32
        off_t target = static_cast<off_t>(position);
        if (buffered && ahead.end > 0 && target >= ahead.first() && target <= ahead.file_end) {
            ahead.start = static_cast<size_t>(target - ahead.first());  // within what was read ahead
        } else {
            if (lseek(h->fd, target, SEEK_SET) < 0) return failed(host::dos_error(errno, ERROR_INVALID_HANDLE));
            ahead.start = ahead.end = 0;
            ahead.file_end = target;
        }
    }
    if (new_position) *new_position = position;
    return done(static_cast<uint16_t>(position));
}

Result file_close(uint16_t handle) {
    host::Handle* h = host::handle_of(handle);
    if (h == nullptr) return failed(ERROR_INVALID_HANDLE);
    if (h->kind == host::HandleKind::file) ::close(h->fd);
    *h = host::Handle{};
    return done();
}

Result file_get_time(uint16_t handle, uint16_t* time, uint16_t* date) {
    host::Handle* h = host::handle_of(handle);
    if (h == nullptr) return failed(ERROR_INVALID_HANDLE);
    std::time_t stamp = std::time(nullptr);
    struct stat st;
    if (h->kind == host::HandleKind::file) {
        if (fstat(h->fd, &st) != 0) return failed(host::dos_error(errno, ERROR_INVALID_HANDLE));
        stamp = st.st_mtime;
    }
    std::tm local{};
    localtime_r(&stamp, &local);
    if (time) *time = dosnames::pack_time(local);
    if (date) *date = dosnames::pack_date(local);
    return done();
}

Result file_set_time(uint16_t handle, uint16_t time, uint16_t date) {
    host::Handle* h = host::handle_of(handle);
    if (h == nullptr) return failed(ERROR_INVALID_HANDLE);
    if (h->kind != host::HandleKind::file) return done();  // devices keep no date
    // Fields DOS would store as given (month 13, hour 25) even out into a real moment.
    std::time_t stamp = host::moment_of_local_time(dosnames::unpack(time, date));
    struct timespec times[2] = {{0, UTIME_OMIT}, {stamp, 0}};
    if (futimens(h->fd, times) != 0) return failed(host::dos_error(errno, ERROR_ACCESS_DENIED));
    return done();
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

Result dir_current(uint8_t drive, char* buffer) {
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
    if (uint16_t error = host::open_drive_folder(where.drive, where.parts, &folder)) return failed(error);
    host::set_current_directory(where.drive, where.parts);
    return done();
}

Result dir_make(const char* path) {
    dosnames::Resolved where = host::resolve(path, dosnames::Naming::directory);
    if (where.error) return failed(where.error);
    if (where.parts.empty()) return failed(ERROR_ACCESS_DENIED);  // the root is always there
    if (host::drive_read_only(where.drive)) return failed(ERROR_ACCESS_DENIED);
    std::string name = where.parts.back();
    where.parts.pop_back();
    host::FolderChain folder;
    if (uint16_t error = host::open_drive_folder(where.drive, where.parts, &folder)) return failed(error);
    if (host::look_up(folder, name).kind != host::EntryKind::missing) return failed(ERROR_ACCESS_DENIED);
    if (mkdirat(folder.fd(), name.c_str(), 0777) != 0) return failed(host::dos_error(errno, ERROR_PATH_NOT_FOUND));
    host::note_change(folder, name, true);
    return done();
}

uint8_t drive_current() { return host::current_drive_number(); }

uint8_t drive_select(uint8_t drive) {
    host::set_current_drive(drive);
    return dosnames::LAST_DRIVE_COUNT;
}

FreeSpace drive_free_space(uint8_t drive) {
    uint8_t index = drive == 0 ? host::current_drive_number() : static_cast<uint8_t>(drive - 1);
    struct statvfs vfs;
    if (!host::drive_mapped(index) || statvfs(host::drive_folder(index).c_str(), &vfs) != 0)
        return FreeSpace{0xFFFF, 0, 0, 0};
    return host::free_space_figures(static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize,
                                    static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize);
}

Result memory_allocate(uint16_t paragraphs) {
    uint32_t in_use = 0;
    int free_slot = -1;
    for (int i = 0; i < host::BLOCK_COUNT; ++i) {
        if (host::block_used[i]) in_use += static_cast<uint32_t>(host::blocks[i].size() / 16);
        else if (free_slot < 0) free_slot = i;
    }
    if (free_slot < 0 || in_use + paragraphs > host::CONVENTIONAL_PARAGRAPHS)
        return failed(dosnames::ERROR_NOT_ENOUGH_MEMORY);
    host::blocks[free_slot].assign(static_cast<size_t>(paragraphs) * 16, 0);
    host::block_used[free_slot] = true;
    return done(static_cast<uint16_t>(host::FIRST_SEGMENT + free_slot * host::SEGMENT_STEP));
}

void memory_free(uint16_t segment) {
    std::vector<uint8_t>* block = host::block_of(segment);
    if (block == nullptr) return;
    size_t index = (segment - host::FIRST_SEGMENT) / host::SEGMENT_STEP;
    host::block_used[index] = false;
    std::vector<uint8_t>().swap(*block);
}

// A transfer is kept inside its block: on DOS it would run over whatever follows it.
Result file_read_far(uint16_t handle, uint16_t segment, uint16_t count) {
    std::vector<uint8_t>* block = host::block_of(segment);
    if (block == nullptr) return failed(dosnames::ERROR_INVALID_BLOCK);
    return host::read_into(handle, block->data(), static_cast<uint16_t>(std::min<size_t>(count, block->size())));
}

Result file_write_far(uint16_t handle, uint16_t segment, uint16_t count) {
    std::vector<uint8_t>* block = host::block_of(segment);
    if (block == nullptr) return failed(dosnames::ERROR_INVALID_BLOCK);
    return host::write_from(handle, block->data(), static_cast<uint16_t>(std::min<size_t>(count, block->size())));
}

void set_child_console_sink(ConsoleSink sink) { host::set_sink(sink); }

}  // namespace platform
