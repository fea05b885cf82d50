#include "tools/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tools {
namespace {

std::string cause(int error_number) { return std::strerror(error_number); }

}  // namespace

bool read_file(const std::filesystem::path& path, std::vector<uint8_t>& bytes, std::string& error,
               uint64_t max_bytes) {
    auto fail_because = [&](const std::string& why, int fd) {
        if (fd >= 0) ::close(fd);
        error = "cannot read " + path.string() + ": " + why;
        return false;
    };
    auto fail = [&](int error_number, int fd) { return fail_because(cause(error_number), fd); };
    // Not blocking: opening a FIFO would otherwise wait for a writer that may never come.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail(errno, -1);
    struct stat info {};
    if (::fstat(fd, &info) != 0) return fail(errno, fd);
    if (S_ISDIR(info.st_mode)) return fail(EISDIR, fd);
    if (!S_ISREG(info.st_mode)) return fail_because("not a regular file", fd);
    if (static_cast<uint64_t>(info.st_size) > max_bytes)
        return fail_because("larger than " + std::to_string(max_bytes) + " bytes", fd);
    bytes.clear();
    bytes.reserve(static_cast<size_t>(info.st_size));
    uint8_t chunk[65536];
    for (;;) {
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail(errno, fd);
        if (got == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    ::close(fd);
    return true;
}

bool is_executable(const std::filesystem::path& path) { return ::access(path.c_str(), X_OK) == 0; }

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat first {}, second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

bool lies_within(const std::filesystem::path& file, const std::filesystem::path& folder) {
    std::error_code failure;
    std::filesystem::path at = std::filesystem::canonical(file, failure);
    if (failure) return false;
    for (;;) {
        if (same_file(at, folder)) return true;
        if (at == at.parent_path()) return false;
        at = at.parent_path();
    }
}

namespace {

bool writable_folder(const std::filesystem::path& folder, std::string& error, const std::filesystem::path& asked) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        error = "cannot write " + asked.string() + ": " + cause(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        error = "cannot write " + asked.string() + ": " + cause(ENOTDIR);
        return false;
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        error = "cannot write " + asked.string() + ": " + cause(errno);
        return false;
    }
    return true;
}

std::filesystem::path folder_of(const std::filesystem::path& path) {
    std::filesystem::path parent = path.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

}  // namespace

bool can_write_file_at(const std::filesystem::path& path, std::string& error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        error = "cannot write " + path.string() + ": " + (S_ISDIR(info.st_mode) ? "a folder" : "not a regular file") +
                " has that name";
        return false;
    }
    return writable_folder(folder_of(path), error, path);
}

bool can_write_folder_at(const std::filesystem::path& path, std::string& error) {
    std::filesystem::path at = path;
    struct stat info {};
    // The nearest part of the path that exists must be a folder we may write in.
    while (::lstat(at.c_str(), &info) != 0 && errno == ENOENT) {
        std::filesystem::path parent = folder_of(at);
        if (parent == at) break;
        at = parent;
    }
    return writable_folder(at, error, path);
}

bool write_file(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string& error,
                bool executable) {
    std::filesystem::path partial = path;
    partial += ".partial";
    auto fail = [&](int error_number, int fd) {
        if (fd >= 0) ::close(fd);
        ::unlink(partial.c_str());
        error = "cannot write " + path.string() + ": " + cause(error_number);
        return false;
    };
    int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC, executable ? 0755 : 0644);
    if (fd < 0) return fail(errno, -1);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            return fail(errno, fd);
        }
        done += static_cast<size_t>(put);
    }
    if (::fsync(fd) != 0 && errno != EINVAL) return fail(errno, fd);
    if (::close(fd) != 0) return fail(errno, -1);
    if (::rename(partial.c_str(), path.c_str()) != 0) return fail(errno, -1);
    return true;
}

}  // namespace tools
