// Walking a drive's folders without leaving them, and the case-blind name lookup.
//
// Notes on the walk:
// - Each step is an openat() or fstatat() relative to the folder reached before it, with
//   links never followed by the kernel (O_NOFOLLOW, AT_SYMLINK_NOFOLLOW). A link is read
//   and its target's names take its place, so the walk itself decides where a link may
//   lead: relative targets only, and ".." only as far up as the drive's root. A folder
//   swapped for a link between our look and our open shows up as ELOOP or ENOTDIR from
//   the open; the step is then taken again.
// - The names in a link's target are Linux names, taken exactly; the names of a request
//   are DOS names, matched without regard to case.
// - A folder's names are cached by the folder's identity and its modification and change
//   times, taken before the folder is read; any change made by another program moves
//   them and the folder is read again. A request compares the times that its own look at
//   the folder on the way gave (the kept chain's check), else it looks at the folder for
//   them. The program's own changes are put into the cache as it makes them (note_change),
//   unless it keeps no folder's names at all. Reading the folder happens only when the exact
//   DOS spelling is not there, which is the usual case for a file about to be created.
#include "platform/host/host_folders.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/common/dos_names.h"
#include "platform/host/host_internal.h"
#include "platform/platform.h"

namespace host {

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

FolderChain::FolderChain(std::string root_path, UniqueFd root)
    : links_(std::make_shared<Links>()), fd_(root.get()) {
    links_->root_path = std::move(root_path);
    links_->folders.push_back(std::make_shared<UniqueFd>(std::move(root)));
}

FolderChain::Links& FolderChain::own_links() {
    if (!links_) links_ = std::make_shared<Links>();
    else if (links_.use_count() > 1) links_ = std::make_shared<Links>(*links_);
    return *links_;
}

std::string FolderChain::path() const {
    if (!links_) return {};
    std::string out = links_->root_path;
    for (const std::string& name : links_->names) out += "/" + name;
    return out;
}

void FolderChain::enter(UniqueFd folder, std::string name) {
    Links& links = own_links();
    fd_ = folder.get();
    links.folders.push_back(std::make_shared<UniqueFd>(std::move(folder)));
    links.names.push_back(std::move(name));
    has_status_ = false;
}

void FolderChain::leave() {
    if (at_root()) return;
    Links& links = own_links();
    links.folders.pop_back();
    links.names.pop_back();
    fd_ = links.folders.back()->get();
    has_status_ = false;
}

namespace {

// As many links as Linux itself follows in one path.
constexpr int MAX_LINK_STEPS = 40;
// Folders whose names are kept at once; the programs work in one or two.
constexpr size_t CACHED_FOLDERS = 8;

// ---- the name cache ----

struct FolderNames {
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec modified {};
    struct timespec changed {};
    std::unordered_map<std::string, std::string> linux_name;  // by DOS name; the first one listed
    uint64_t last_use = 0;
};

std::array<std::optional<FolderNames>, CACHED_FOLDERS> caches;
uint64_t use_counter = 0;

bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool stamp_matches(const FolderNames& names, const struct stat& st) {
    return same_time(names.modified, st.st_mtim) && same_time(names.changed, st.st_ctim);
}

void take_stamp(FolderNames& names, const struct stat& st) {
    names.modified = st.st_mtim;
    names.changed = st.st_ctim;
}

std::optional<FolderNames>* cache_of(const struct stat& folder) {
    for (std::optional<FolderNames>& c : caches)
        if (c && c->device == folder.st_dev && c->inode == folder.st_ino) return &c;
    return nullptr;
}

std::optional<FolderNames>& slot_for_new_cache() {
    std::optional<FolderNames>* oldest = &caches[0];
    for (std::optional<FolderNames>& c : caches) {
        if (!c) return c;
        if (c->last_use < (*oldest)->last_use) oldest = &c;
    }
    return *oldest;
}

// Reads the folder's names afresh; false when it cannot be read.
bool read_names(int folder_fd, const struct stat& stamp, FolderNames& names) {
    int listing_fd = openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing_fd < 0) return false;
    DIR* dir = fdopendir(listing_fd);
    if (dir == nullptr) {
        ::close(listing_fd);
        return false;
    }
    names = FolderNames{};
    names.device = stamp.st_dev;
    names.inode = stamp.st_ino;
    take_stamp(names, stamp);
    while (dirent* entry = readdir(dir)) {
        std::optional<std::string> name = dosnames::dos_name_of(entry->d_name);
        if (name) names.linux_name.emplace(std::move(*name), entry->d_name);
    }
    closedir(dir);
    return true;
}

// ---- the walk ----

struct Step {
    std::string name;
    bool dos;  // a DOS name (matched without regard to case), else a Linux name
};

enum class Walked : uint8_t { found, missing, not_a_folder, barred };

struct WalkEnd {
    Walked how;
    std::string name;  // the last name (Linux name when found)
    struct stat st;
};

// The names of a link's target, pushed so that its first name is taken next.
bool push_target(int folder_fd, const std::string& link_name, std::vector<Step>& steps) {
    std::array<char, 4096> text;
    ssize_t n = readlinkat(folder_fd, link_name.c_str(), text.data(), text.size());
    if (n <= 0 || static_cast<size_t>(n) >= text.size() || text[0] == '/') return false;
    std::string target(text.data(), static_cast<size_t>(n));
    std::vector<std::string> names;
    size_t at = 0;
    while (true) {
        size_t slash = target.find('/', at);
        names.push_back(target.substr(at, slash == std::string::npos ? std::string::npos : slash - at));
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    for (auto it = names.rbegin(); it != names.rend(); ++it) steps.push_back(Step{*it, false});
    return true;
}

// Takes `steps` (the next one at the back) from the folder `chain` holds. Every step but
// the last must be a folder and is entered; the last is looked at and, with
// `enter_last`, entered too. Links are followed within the drive.
WalkEnd walk(FolderChain& chain, std::vector<Step> steps, bool enter_last) {
    int links_followed = 0;
    while (!steps.empty()) {
        Step step = std::move(steps.back());
        steps.pop_back();
        bool last = steps.empty();
        if (!step.dos && (step.name.empty() || step.name == "." || step.name == "..")) {
            if (step.name == "..") {
                if (chain.at_root()) return {Walked::barred, step.name, {}};
                chain.leave();
            }
            if (last && !enter_last) {  // the target is a folder we stand in
                struct stat st;
                if (fstat(chain.fd(), &st) != 0) return {Walked::barred, step.name, {}};
                return {Walked::found, ".", st};
            }
            continue;
        }
        struct stat st;
        std::string name = step.dos ? entry_in(chain.fd(), step.name, &st) : step.name;
        if (name.empty() || (!step.dos && fstatat(chain.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)) {
            if (!step.dos) return {Walked::barred, step.name, {}};  // a link that dangles
            return {last ? Walked::missing : Walked::not_a_folder, step.name, {}};
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links_followed > MAX_LINK_STEPS || !push_target(chain.fd(), name, steps))
                return {Walked::barred, name, {}};
            chain.mark_through_link();
            continue;
        }
        if (last && !enter_last) return {Walked::found, name, st};
        if (!S_ISDIR(st.st_mode)) return {Walked::not_a_folder, name, st};
        int fd = openat(chain.fd(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if ((errno == ELOOP || errno == ENOTDIR) && ++links_followed <= MAX_LINK_STEPS) {
                steps.push_back(std::move(step));  // changed under us: look again
                continue;
            }
            return {Walked::not_a_folder, name, st};
        }
        chain.enter(UniqueFd(fd), name);
    }
    return {Walked::found, {}, {}};  // standing in the folder: no need to look at it again
}

EntryKind kind_of(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return EntryKind::file;
    if (S_ISDIR(st.st_mode)) return EntryKind::folder;
    return EntryKind::other;
}

Entry look_up_step(const FolderChain& folder, const Step& step) {
    Entry entry{EntryKind::missing, folder, step.name, {}, folder, step.name, false};
    struct stat named;
    std::string linux_name = step.dos ? entry_in(folder.fd(), step.name, &named, folder.status()) : step.name;
    if (linux_name.empty() || (!step.dos && fstatat(folder.fd(), linux_name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0))
        return entry;
    entry.name = entry.named_name = linux_name;
    if (!S_ISLNK(named.st_mode)) {
        entry.kind = kind_of(named);
        entry.st = named;
        return entry;
    }
    entry.through_link = true;
    WalkEnd end = walk(entry.where, {Step{linux_name, false}}, false);
    entry.kind = end.how == Walked::found ? kind_of(end.st) : EntryKind::barred;
    entry.name = end.name;
    entry.st = end.st;
    return entry;
}

// ---- the kept chains ----

struct KeptChain {
    std::string root_path;
    std::vector<std::string> parts;
    FolderChain chain;
    std::vector<struct stat> folders;  // the status of each folder on it, the root first
};

std::array<std::optional<KeptChain>, dosnames::LAST_DRIVE_COUNT> kept_chains;

bool same_folder(const struct stat& a, const struct stat& b) {
    return S_ISDIR(a.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether every name from the root's path down still leads to the folder kept for it;
// *last is then the status of the last of them.
bool still_the_same(const KeptChain& kept, const std::string& root_path, const std::vector<std::string>& parts,
                    struct stat* last) {
    if (kept.root_path != root_path || kept.parts != parts) return false;
    struct stat& st = *last;
    if (stat(root_path.c_str(), &st) != 0 || !same_folder(st, kept.folders[0])) return false;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string name = entry_in(kept.chain.fd_at(i), parts[i], &st);
        if (name.empty() || name != kept.chain.name_below(i) || !same_folder(st, kept.folders[i + 1])) return false;
    }
    return true;
}

void keep_chain(std::optional<KeptChain>& kept, const std::string& root_path, const std::vector<std::string>& parts,
                const FolderChain& chain) {
    if (chain.through_link() || chain.depth() != parts.size() + 1) return;
    KeptChain candidate{root_path, parts, chain, std::vector<struct stat>(chain.depth())};
    for (size_t level = 0; level < chain.depth(); ++level)
        if (fstat(chain.fd_at(level), &candidate.folders[level]) != 0) return;
    kept = std::move(candidate);
}

}  // namespace

std::string entry_in(int folder_fd, const std::string& normal, struct stat* st, const struct stat* folder_status) {
    // The usual case costs one look: the entry is already spelt as DOS spells it.
    struct stat own;
    if (st == nullptr) st = &own;
    if (fstatat(folder_fd, normal.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0) return normal;
    // Else the cached names, if the folder has not changed since they were read.
    struct stat folder;
    if (folder_status) folder = *folder_status;
    else if (fstat(folder_fd, &folder) != 0) return {};
    std::optional<FolderNames>* cached = cache_of(folder);
    if (cached == nullptr || !stamp_matches(**cached, folder)) {
        std::optional<FolderNames>& slot = cached ? *cached : slot_for_new_cache();
        FolderNames names;
        if (!read_names(folder_fd, folder, names)) {
            slot.reset();
            return {};
        }
        slot = std::move(names);
        cached = &slot;
    }
    (*cached)->last_use = ++use_counter;
    auto found = (*cached)->linux_name.find(normal);
    if (found == (*cached)->linux_name.end()) return {};
    if (fstatat(folder_fd, found->second.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) return {};  // gone since
    return found->second;
}

void note_change(const FolderChain& folder, const std::string& linux_name, bool present) {
    if (std::none_of(caches.begin(), caches.end(), [](const std::optional<FolderNames>& c) { return c.has_value(); }))
        return;  // no folder's names are kept: nothing to tell
    struct stat st;
    if (fstat(folder.fd(), &st) != 0) return;
    std::optional<FolderNames>* cached = cache_of(st);
    if (cached == nullptr) return;
    std::optional<std::string> dos_name = dosnames::dos_name_of(linux_name);
    if (!present) {
        cached->reset();  // another spelling of the same DOS name may be there: read it again
        return;
    }
    if (dos_name) (*cached)->linux_name.emplace(std::move(*dos_name), linux_name);
    take_stamp(**cached, st);
}

UniqueFd open_current_folder() {
    uint8_t drive = current_drive_number();
    const std::vector<std::string>* parts = current_directory_parts(drive);
    FolderChain chain;
    if (parts == nullptr) return {};
    if (open_drive_folder(drive, *parts, &chain) != 0 && open_drive_folder(drive, {}, &chain) != 0) return {};
    return UniqueFd(fcntl(chain.fd(), F_DUPFD_CLOEXEC, 0));
}

void forget_folder_names() {
    for (std::optional<FolderNames>& c : caches) c.reset();
    for (std::optional<KeptChain>& kept : kept_chains) kept.reset();
}

uint16_t open_drive_folder(uint8_t drive, const std::vector<std::string>& parts, FolderChain* out) {
    const std::string& root = drive_folder(drive);
    if (root.empty()) return platform::ERROR_PATH_NOT_FOUND;
    std::optional<KeptChain>& kept = kept_chains[drive];
    struct stat last;
    if (kept && still_the_same(*kept, root, parts, &last)) {
        *out = kept->chain;
        out->set_status(last);  // this request's look, for the names in the folder
        return 0;
    }
    kept.reset();
    int fd = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return platform::ERROR_PATH_NOT_FOUND;
    FolderChain chain(root, UniqueFd(fd));
    std::vector<Step> steps;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) steps.push_back(Step{*it, true});
    if (walk(chain, std::move(steps), true).how != Walked::found) return platform::ERROR_PATH_NOT_FOUND;
    keep_chain(kept, root, parts, chain);
    *out = std::move(chain);
    return 0;
}

Entry look_up(const FolderChain& folder, const std::string& dos_name) { return look_up_step(folder, Step{dos_name, true}); }

Entry look_up_linux(const FolderChain& folder, const std::string& linux_name) {
    return look_up_step(folder, Step{linux_name, false});
}

}  // namespace host
