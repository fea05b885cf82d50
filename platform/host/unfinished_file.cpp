// The file that goes if the program stops before it is finished with it (platform.h):
// found once, when it is named, and held as its folder (kept open) and its name there, so
// that removing it as the program stops needs no lookup and only calls a signal handler
// may make. It is removed only while the name still stands for that same file.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/host/host_folders.h"
#include "platform/host/host_requests.h"
#include "platform/host/stopping.h"
#include "platform/platform.h"

namespace host {
namespace {

struct UnfinishedFile {
    volatile sig_atomic_t due = 0;  // set last, cleared first: the rest is whole while it is 1
    int folder = -1;
    char name[NAME_MAX + 1] = {};
    dev_t device = 0;
    ino_t inode = 0;
};
UnfinishedFile unfinished;

void remove_unfinished_file(stopping::Way) {
    if (!unfinished.due) return;
    unfinished.due = 0;
    struct stat st;
    if (fstatat(unfinished.folder, unfinished.name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == unfinished.device &&
        st.st_ino == unfinished.inode)
        unlinkat(unfinished.folder, unfinished.name, 0);
}

void forget_unfinished_file() {
    unfinished.due = 0;
    if (unfinished.folder >= 0) ::close(unfinished.folder);
    unfinished.folder = -1;
}

}  // namespace
}  // namespace host

namespace platform {

void remove_if_stopped(const char* path) {
    host::forget_unfinished_file();
    if (path == nullptr) return;
    host::Place place = host::place_of(path, dosnames::Naming::file);
    if (place.error) return;
    host::Entry entry = host::look_up(place.folder, place.dos_name);
    if (entry.kind != host::EntryKind::file || entry.name.size() > NAME_MAX) return;
    int folder = fcntl(entry.where.fd(), F_DUPFD_CLOEXEC, 3);
    if (folder < 0) return;
    host::unfinished.folder = folder;
    std::memcpy(host::unfinished.name, entry.name.c_str(), entry.name.size() + 1);
    host::unfinished.device = entry.st.st_dev;
    host::unfinished.inode = entry.st.st_ino;
    host::stopping::on_stop(host::stopping::Step::unfinished_file, host::remove_unfinished_file);
    host::unfinished.due = 1;
}

}  // namespace platform
