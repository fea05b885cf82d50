// DOS handles on Linux files and on the console: reads (with a read-ahead for files
// opened for reading only), writes, seeks, dates and the close.
#include "platform/host/host_handles.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "platform/host/host_internal.h"
#include "platform/host/host_requests.h"
#include "platform/host/local_time.h"

namespace host {
namespace {

using platform::Result;

uint64_t opens_so_far = 0;

// A handle on something that is not a file on disk.
Handle device_handle(HandleKind kind, int fd, uint8_t access) {
    Handle h;
    h.kind = kind;
    h.fd = fd;
    h.access = access;
    return h;
}

}  // namespace

std::array<Handle, dosnames::HANDLE_COUNT> handles = {
    device_handle(HandleKind::console, 0, platform::OPEN_READ_WRITE),
    device_handle(HandleKind::console, 1, platform::OPEN_READ_WRITE),
    device_handle(HandleKind::console, 2, platform::OPEN_READ_WRITE),
};

namespace {

platform::ConsoleSink console_sink = nullptr;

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

void give_back_read_ahead(Handle& h) {
    off_t position = h.ahead.position();
    if (lseek(h.fd, position, SEEK_SET) == position) h.ahead.file_end = position;
    h.ahead.start = h.ahead.end = 0;
}

// Bytes read ahead on handles of the file that `writer` is on, before it writes.
void drop_read_ahead_of(Handle& writer) {
    for (Handle& h : handles) {
        if (!h.reads_ahead() || h.ahead.end == 0) continue;
        if (!writer.identity_known && h.opened < writer.opened) continue;  // on a file that was there before
        if (on_file(writer, h.device, h.inode)) give_back_read_ahead(h);
    }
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

}  // namespace

Handle* handle_of(uint16_t handle) {
    if (handle >= dosnames::HANDLE_COUNT || handles[handle].kind == HandleKind::unused) return nullptr;
    return &handles[handle];
}

int free_handle() {
    for (int i = 0; i < dosnames::HANDLE_COUNT; ++i)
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

bool open_in_program(dev_t device, ino_t inode) {
    for (Handle& h : handles)
        if (h.kind == HandleKind::file && on_file(h, device, inode)) return true;
    return false;
}

// Bytes read ahead on another handle of a file about to change are given back to the
// file: the next read there sees the change, as it would without the read-ahead.
void drop_read_ahead(dev_t device, ino_t inode) {
    for (Handle& h : handles)
        if (h.reads_ahead() && h.ahead.end != 0 && on_file(h, device, inode)) give_back_read_ahead(h);
}

// Opens `name` in `folder` as a handle. O_NOFOLLOW: a link put there since the look leads
// nowhere; O_NONBLOCK: a FIFO put there cannot hold the program (a file made by this very
// open, O_EXCL, is none); and whatever was opened must be a regular file, as a file made
// by the open always is. errno is left as the failure gave it.
Result open_in(const FolderChain& folder, const std::string& name, int flags, uint8_t access, mode_t mode,
               struct stat* opened) {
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

void close_all_files() {
    for (int i = 3; i < dosnames::HANDLE_COUNT; ++i) {
        if (handles[i].kind == HandleKind::file) ::close(handles[i].fd);
        handles[i] = Handle{};
    }
}

void set_sink(platform::ConsoleSink sink) { console_sink = sink; }
platform::ConsoleSink sink() { return console_sink; }

}  // namespace host

namespace platform {

using host::done;
using host::failed;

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

void set_child_console_sink(ConsoleSink sink) { host::set_sink(sink); }

}  // namespace platform
