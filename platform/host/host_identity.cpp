// Whether a path names one of the running program's inputs, on Linux: by the file's
// identity (device and inode), so that no spelling of the name gets past, neither another
// case, nor another drive mapped onto the same folder, nor a second link to the file.
#include <sys/stat.h>

#include "platform/host/host_internal.h"
#include "platform/platform.h"

namespace host {
namespace {

bool identity_of(const char* dos_path, struct stat* st, RequestFolder* request) {
    if (dos_path == nullptr || dos_path[0] == '\0') return false;
    return file_identity(dos_path, st, request);
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The file this process runs is the same one for the whole run, whatever is done to its name.
const struct stat* running_program() {
    static struct stat program;
    static const bool known = stat("/proc/self/exe", &program) == 0;
    return known ? &program : nullptr;
}

}  // namespace
}  // namespace host

namespace platform {

bool file_is_own_input(const char* path, const char* input_path) {
    // Both names are usually in one folder (the extractor's members beside the archive):
    // it is walked to once.
    host::RequestFolder request;
    struct stat target;
    if (!host::identity_of(path, &target, &request)) return false;
    struct stat other;
    if (host::identity_of(input_path, &other, &request) && host::same_file(target, other)) return true;
    const struct stat* program = host::running_program();
    return program != nullptr && host::same_file(target, *program);
}

}  // namespace platform
