#include "tools/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tools {
namespace {

std::string cause(int error_number) { return std::strerror(error_number); }

}  // namespace

bool read_file(const std::filesystem::path& path, std::vector<uint8_t>& bytes, std::string& error) {
    auto fail = [&](int error_number, int fd) {
        if (fd >= 0) ::close(fd);
        error = "cannot read " + path.string() + ": " + cause(error_number);
        return false;
    };
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return fail(errno, -1);
    struct stat info {};
    if (::fstat(fd, &info) != 0) return fail(errno, fd);
    if (S_ISDIR(info.st_mode)) return fail(EISDIR, fd);
    bytes.clear();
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
