// A drive's folder is all a DOS program can reach. Every request walks from the drive's
// root one name at a time, each step taken relative to the folder opened before it, so
// that nothing renamed or linked behind our back can lead the walk elsewhere. Symbolic
// links are followed only while they stay beneath the drive's root: a link that is
// absolute, climbs above the root, dangles or loops bars its name. Names are matched
// without regard to case, through a cache of each folder's names that is checked
// against the folder's change time, so that a folder of many files is not read again
// for every new name.
// Host-only; not for the programs.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

// A file descriptor that closes itself.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// A folder beneath a drive's root, held open with every folder between it and the root,
// so that a link's ".." is followed through the folders actually walked and can be seen
// to climb out. Copies share the open folders and the names: a request hands its chain
// on to several lookups, so a copy costs no allocation, and a copy that moves on (enter,
// leave) takes a list of its own first.
class FolderChain {
public:
    FolderChain() = default;  // holds nothing: every request on it fails
    FolderChain(std::string root_path, UniqueFd root);
    int fd() const { return links_ ? fd_ : -1; }  // -1 once moved from, too
    std::string path() const;  // its Linux path, the root's as mapped and the real names below
    bool at_root() const { return depth() <= 1; }
    void enter(UniqueFd folder, std::string name);
    void leave();  // to the folder above; not past the root
    // The folders from the root down (0 is the root) and the Linux names below it.
    size_t depth() const { return links_ ? links_->folders.size() : 0; }
    int fd_at(size_t level) const { return links_->folders[level]->get(); }
    const std::string& name_below(size_t level) const { return links_->names[level]; }
    // Whether a link was followed on the way here.
    bool through_link() const { return through_link_; }
    void mark_through_link() { through_link_ = true; }
    // The status of the folder it holds as the request that opened it found it on the
    // way (its modification and change times say whether its cached names still hold),
    // or nothing: a chain that moves on, or is kept for a later request, has none.
    const struct stat* status() const { return has_status_ ? &status_ : nullptr; }
    void set_status(const struct stat& st) {
        status_ = st;
        has_status_ = true;
    }
    void forget_status() { has_status_ = false; }

private:
    struct Links {
        std::string root_path;
        std::vector<std::shared_ptr<UniqueFd>> folders;
        std::vector<std::string> names;  // of each folder below the root
    };
    Links& own_links();  // this chain's alone, to change

    std::shared_ptr<Links> links_;
    int fd_ = -1;  // of the last folder
    bool through_link_ = false;
    bool has_status_ = false;
    struct stat status_{};
};

// The chain of a drive's directory given as normal DOS parts; error 3 when a part is not
// a folder there, or leads out of the drive. The chain last walked on each drive is kept
// open: the next request there looks again at the root's path and at each name on the way
// (one look each) and takes it when every one still names the same folder, rather than
// opening them all anew; the chain handed out then carries the last look's status. A walk
// that followed a link is not kept, as the link may lead elsewhere by the next request.
uint16_t open_drive_folder(uint8_t drive, const std::vector<std::string>& parts, FolderChain* out);

enum class EntryKind : uint8_t {
    missing,  // no entry of that name: one may be created there
    file,     // a regular file
    folder,
    other,    // a FIFO, socket or device: never a DOS file
    barred,   // a link that leaves the drive, dangles or loops
};

// What a name stands for, with links followed within the drive.
struct Entry {
    EntryKind kind;
    FolderChain where;  // the folder holding what was found (a link's target's folder)
    std::string name;   // its Linux name there; the DOS name when missing
    struct stat st;     // of what was found, when it is there
    // The entry under the name as the request gave it (the link itself when there is one).
    FolderChain named_where;
    std::string named_name;
    bool through_link;
};

// Looks up a normal DOS name in `folder` (kind missing when nothing answers to it).
Entry look_up(const FolderChain& folder, const std::string& dos_name);
// The same for an entry's exact Linux name, as a folder's listing gives it.
Entry look_up_linux(const FolderChain& folder, const std::string& linux_name);

// The entry of an open folder whose DOS name is `normal`, or "" when there is none; when
// there is one and `st` is given, *st is its status (of a link itself, not its target).
// `folder_status` is the folder's own as the request found it, when it has it.
std::string entry_in(int folder_fd, const std::string& normal, struct stat* st = nullptr,
                     const struct stat* folder_status = nullptr);

// Tells the name cache of a change the program made itself in `folder`: `linux_name` is
// there now (`present`) or has gone.
void note_change(const FolderChain& folder, const std::string& linux_name, bool present);

// The current directory of the current drive, opened for a child program to start in
// (its drive's root when the directory has gone); nothing when the drive is not mapped.
UniqueFd open_current_folder();

// Drops every cached folder listing and every kept chain (a new drive mapping: folders
// may have been replaced).
void forget_folder_names();

}  // namespace host
