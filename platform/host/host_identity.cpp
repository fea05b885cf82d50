// Whether a path names one of the running program's inputs, on Linux: by the file's
// identity (device and inode), so that no spelling of the name gets past, neither another
// case, nor another drive mapped onto the same folder, nor a second link to the file.
#include <sys/stat.h>

#include "platform/host/host_platform.h"
#include "platform/platform.h"

namespace host {
namespace {

bool identity_of(const char* dos_path, struct stat* st) {
    if (dos_path == nullptr || dos_path[0] == '\0') return false;
    LinuxPath where = linux_path_of(dos_path);
    return where.error == 0 && where.exists && stat(where.path.c_str(), st) == 0;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace
}  // namespace host

namespace platform {

bool file_is_own_input(const char* path, const char* input_path) {
    struct stat target;
    if (!host::identity_of(path, &target)) return false;
    struct stat other;
    if (host::identity_of(input_path, &other) && host::same_file(target, other)) return true;
    return stat("/proc/self/exe", &other) == 0 && host::same_file(target, other);
}

}  // namespace platform
