// FAT floppy images as disks: mtools reads an image's files into a private folder that the
// drive then holds as it holds any disk folder. The image itself is only ever read.
//
// Every name comes out of the image, which may be hand-made: each part of a path must be a
// DOS name (no "..", no separator, no character DOS refuses) before anything is created for
// it, and the Linux name created is that DOS name, so nothing can land outside the folder.
// An image is used whole or not at all: every file must come out with the size its entry
// lists, and mtools must have had nothing to complain about.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/common/dos_names.h"
#include "platform/host/host_internal.h"
#include "platform/host/stopping.h"

extern char** environ;

namespace host {
namespace {

constexpr const char* IMAGE_ROOT = "::/";  // mtools' name for the root of the image given with -i
constexpr const char* CLEANER_NAME = "morva-cleanup";  // the process that removes the copies
// Files given to one mcopy: the command line stays far below the system's limit, and an
// image of 20,000 files takes some 40 calls rather than 20,000.
constexpr size_t FILES_PER_COPY = 500;

// The folder that holds what this process unpacked, made at the first image.
std::string unpack_root;
int unpacked_count = 0;
int reaper_pipe = -1;  // its end closes when this process ends, however it ends

struct Finished {
    bool ok = false;
    std::string output;  // standard output
    std::string errors;  // standard error, or why the program could not be started
};

// A damaged image whose directories lead back into themselves makes mdir list them for
// ever (slowly, deeper and deeper, or the same lines again): a listing is cut off at a line
// seen before, at a path longer than any DOS can reach, or at more than any floppy holds.
constexpr size_t MAX_LISTING_BYTES = 8u << 20;
constexpr size_t MAX_LISTED_PATH = 160;

// What `fd` gives until its end, or false when the listing is cut off as above (in a
// bare listing, one path a line; any other output is only held to the size).
enum class Output : uint8_t { bare_listing, other };
bool read_output(int fd, Output kind, std::string& text) {
    std::unordered_set<std::string> lines;
    size_t line_start = 0;
    char chunk[4096];
    for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) != 0;) {
        if (got < 0) {
            if (errno == EINTR) continue;
            break;
        }
        text.append(chunk, static_cast<size_t>(got));
        if (text.size() > MAX_LISTING_BYTES) return false;
        if (kind != Output::bare_listing) continue;
        for (size_t end; (end = text.find('\n', line_start)) != std::string::npos; line_start = end + 1) {
            if (end - line_start > MAX_LISTED_PATH) return false;
            if (!lines.insert(text.substr(line_start, end - line_start)).second) return false;
        }
        if (kind == Output::bare_listing && text.size() - line_start > MAX_LISTED_PATH) return false;
    }
    return true;
}

std::string read_rest(int fd) {
    std::string text;
    char chunk[4096];
    for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) != 0 && (got > 0 || errno == EINTR);)
        if (got > 0 && text.size() < MAX_LISTING_BYTES) text.append(chunk, static_cast<size_t>(got));
    return text;
}

// Runs one mtools program from its argument vector (never through a shell), with no input
// (it never waits for an answer at the terminal) and its output kept.
Finished run_mtools(const std::vector<std::string>& arguments, Output kind = Output::other) {
    Finished result;
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) {
        result.errors = std::strerror(errno);
        return result;
    }
    FILE* errors = std::tmpfile();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    if (errors) posix_spawn_file_actions_adddup2(&actions, fileno(errors), STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    bool whole = true, crashed = false;
    if (started == 0) {
        whole = read_output(output[0], kind, result.output);
        if (!whole) kill(pid, SIGKILL);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        result.ok = whole && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        crashed = whole && WIFSIGNALED(status);
    }
    close(output[0]);
    if (errors) {
        std::rewind(errors);
        result.errors = read_rest(fileno(errors));
        std::fclose(errors);
    }
    if (!whole || crashed) {
        result.output.clear();
        result.errors = !whole ? "its directories lead back into themselves (a damaged image?)"
                               : arguments[0] + " crashed on it (a damaged image?)";
    }
    if (started != 0) result.errors = arguments[0] + ": " + std::strerror(started) + " (is mtools installed?)";
    while (!result.errors.empty() && (result.errors.back() == '\n' || result.errors.back() == '\r'))
        result.errors.pop_back();
    return result;
}

// Removes the folder at `parent`/`name` with everything in it, links as links.
void remove_tree_at(int parent, const char* name) {
    int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        if (DIR* dir = fdopendir(fd)) {
            while (dirent* entry = readdir(dir)) {
                if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
                if (unlinkat(fd, entry->d_name, 0) != 0 && (errno == EISDIR || errno == EPERM))
                    remove_tree_at(fd, entry->d_name);
            }
            closedir(dir);
        } else {
            ::close(fd);
        }
    }
    unlinkat(parent, name, AT_REMOVEDIR);
}

void remove_tree(const std::string& folder) { remove_tree_at(AT_FDCWD, folder.c_str()); }

// A process of its own removes the folder once this one has ended, however it ends, also
// by kill -9. It waits for the end of a pipe that only this process holds (not its
// children: the end is closed on exec), in a session of its own so that the terminal's
// signals do not reach it, deaf to every other signal that could end it (a kill of all
// processes named like the program leaves it to do its work), and under a name of its own.
void start_reaper(const std::string& folder) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    pid_t child = fork();
    if (child == 0) {
        if (fork() != 0) _exit(0);  // the reaper is the grandchild: init waits for it
        stopping::ignore_ending_signals();
        setsid();
        prctl(PR_SET_NAME, CLEANER_NAME, 0, 0, 0);
        for (int fd = 0; fd < 1024; ++fd)
            if (fd != ends[0]) close(fd);
        char byte;
        while (::read(ends[0], &byte, 1) < 0 && errno == EINTR) {
        }
        remove_tree(folder);
        _exit(0);
    }
    close(ends[0]);
    if (child < 0) {
        close(ends[1]);
        return;
    }
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    reaper_pipe = ends[1];
}

// At exit the copies go at once; ended by a signal, the program leaves them to the reaper
// (removing a tree is no work for a signal handler), which starts when the pipe closes.
void remove_copies_when_stopping(stopping::Way way) {
    if (way == stopping::Way::exiting) {
        remove_unpacked_images();
    } else if (reaper_pipe >= 0) {
        close(reaper_pipe);
        reaper_pipe = -1;
    }
}

// The folder the copies go into: in TMPDIR when that names a folder, else /tmp. Its path
// is made absolute (child programs are handed it, and mtools reads a name with a colon in
// its first part as one of its drives), and one holding the colon that separates a
// drive's folders is not used.
std::string copies_parent() {
    const char* tmp = getenv("TMPDIR");
    if (tmp == nullptr || *tmp == '\0') return "/tmp";
    char* absolute = realpath(tmp, nullptr);
    if (absolute == nullptr) return "/tmp";
    std::string folder = absolute;
    std::free(absolute);
    return folder.find(':') == std::string::npos ? folder : "/tmp";
}

bool make_unpack_root(std::string* complaint) {
    if (!unpack_root.empty()) return true;
    std::string pattern = copies_parent() + "/morva-floppies-XXXXXX";
    if (pattern.compare(0, 2, "//") == 0) pattern.erase(0, 1);  // TMPDIR=/
    if (mkdtemp(pattern.data()) == nullptr) {
        *complaint = "cannot make a folder for it in " + pattern.substr(0, pattern.rfind('/')) + ": " +
                     std::strerror(errno);
        return false;
    }
    unpack_root = pattern;
    start_reaper(unpack_root);
    stopping::on_stop(stopping::Step::floppy_copies, remove_copies_when_stopping);
    return true;
}

// The DOS parts of a path that mtools lists below the image's root ("SUB/NAME.TXT", a
// folder with a '/' behind), or nothing when a part is not a DOS name: such an entry is
// invisible, as a Linux file that is not an 8.3 name is.
std::optional<std::vector<std::string>> dos_parts_of(std::string_view listed) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (at < listed.size()) {
        size_t next = listed.find('/', at);
        if (next == std::string_view::npos) next = listed.size();
        std::optional<std::string> name = dosnames::dos_name_of(listed.substr(at, next - at));
        if (!name) return std::nullopt;
        parts.push_back(*name);
        at = next + 1;
    }
    if (parts.empty()) return std::nullopt;
    return parts;
}

// Makes `path` and every folder above it that is missing; false when one cannot be made.
bool make_folders(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string prefix = path.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

// Programs on a disk can be run as on DOS; nothing on it can be changed.
void make_read_only(const std::string& file, const std::string& dos_name) {
    size_t dot = dos_name.rfind('.');
    std::string extension = dot == std::string::npos ? "" : dos_name.substr(dot);
    ::chmod(file.c_str(), extension == ".COM" || extension == ".EXE" ? 0555 : 0444);
}

// Each line of a program's output, without its line end.
template <typename Visit>
void for_each_line(const std::string& text, Visit visit) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        visit(line);
    }
}

// The size each file's entry lists, by its path as the bare listing gives it ("SUB/A.TXT"),
// read from mdir's full listing: a "Directory for ::/SUB" line before each folder's
// entries, then one line an entry, "NAME     EXT      size date time", with the long
// name after two blanks where the entry has one.
std::map<std::string, uint32_t> listed_sizes(const std::string& listing) {
    std::map<std::string, uint32_t> sizes;
    const std::string header = std::string("Directory for ") + IMAGE_ROOT;
    std::string folder;
    for_each_line(listing, [&](const std::string& line) {
        if (line.compare(0, header.size(), header) == 0) {
            folder = line.substr(header.size());
            if (!folder.empty() && folder.back() != '/') folder += '/';
            return;
        }
        if (line.size() < 13 || line[8] != ' ' || line[12] != ' ') return;
        size_t size_start = line.find_first_not_of(' ', 12);
        if (size_start == std::string::npos || !std::isdigit(static_cast<unsigned char>(line[size_start]))) return;
        size_t size_end = line.find(' ', size_start);
        if (size_end == std::string::npos) return;
        // After the size: the date, the time, then the long name, if any.
        size_t date_end = line.find(' ', line.find_first_not_of(' ', size_end));
        size_t time_start = date_end == std::string::npos ? date_end : line.find_first_not_of(' ', date_end);
        size_t time_end = time_start == std::string::npos ? time_start : line.find(' ', time_start);
        std::string name;
        if (time_end != std::string::npos && line.compare(time_end, 2, "  ") == 0 && line.size() > time_end + 2) {
            name = line.substr(time_end + 2);
        } else {
            std::string base = line.substr(0, 8), extension = line.substr(9, 3);
            base.erase(base.find_last_not_of(' ') + 1);
            extension.erase(extension.find_last_not_of(' ') + 1);
            if (base.empty()) return;  // the free space below the last folder
            name = extension.empty() ? base : base + "." + extension;
        }
        sizes[folder + name] = static_cast<uint32_t>(std::strtoul(line.c_str() + size_start, nullptr, 10));
    });
    return sizes;
}

// One file of the image to copy: its path there as listed, and where it goes.
struct ImageFile {
    std::string listed;     // "SUB/Readme.txt"
    std::string folder;     // the Linux folder it goes into
    std::string dos_name;   // "README.TXT"
    uint32_t listed_size;
};

// Copies the files, a folder's worth in each mcopy (up to FILES_PER_COPY): the Linux names
// mcopy makes are the last parts of the names given it, which are DOS names; one written
// other than in DOS's form (a long name in lower case) then takes that form. "" when all
// came out whole, else why not.
std::string copy_files(const std::string& image, const std::vector<ImageFile>& files) {
    for (size_t first = 0; first < files.size();) {
        size_t last = first;
        std::vector<std::string> arguments = {"mcopy", "-n", "-m", "-i", image};
        while (last < files.size() && files[last].folder == files[first].folder && last - first < FILES_PER_COPY)
            arguments.push_back(IMAGE_ROOT + files[last++].listed);
        arguments.push_back(files[first].folder + "/");  // absolute: never one of mtools' drives
        Finished copy = run_mtools(arguments);
        if (!copy.ok || !copy.errors.empty())
            return "mcopy: " + (copy.errors.empty() ? std::string("it failed") : copy.errors);
        for (size_t i = first; i < last; ++i) {
            const ImageFile& file = files[i];
            const std::string made = file.folder + "/" + file.listed.substr(file.listed.rfind('/') + 1);
            const std::string target = file.folder + "/" + file.dos_name;
            if (made != target && ::rename(made.c_str(), target.c_str()) != 0)
                return file.listed + ": " + std::strerror(errno);
            struct stat st {};
            if (lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != file.listed_size)
                return file.listed + " came out as " + std::to_string(st.st_size) + " of the " +
                       std::to_string(file.listed_size) + " bytes the image lists (a damaged image, or no room in " +
                       unpack_root.substr(0, unpack_root.rfind('/')) + "?)";
            make_read_only(target, file.dos_name);
        }
        first = last;
    }
    return {};
}

// What the bare listing holds, sorted into the folders to make and the files to copy.
// An entry with a part that is not a DOS name is left out (with all below it), and so is
// one whose folder was never listed: a '/' inside a name (a hand-made image) makes it
// look like a path. Of two names for one DOS name the first stands. False, and why, when a
// folder cannot be made or a file's size is not listed.
bool plan_copy(const std::string& listing, const std::map<std::string, uint32_t>& sizes, const std::string& folder,
               std::vector<ImageFile>* files, std::string* complaint) {
    const std::string root = IMAGE_ROOT;
    std::set<std::string> folders_listed = {""}, targets;
    complaint->clear();
    for_each_line(listing, [&](const std::string& line) {
        if (!complaint->empty() || line.compare(0, root.size(), root) != 0) return;
        std::string listed = line.substr(root.size());
        const bool is_folder = !listed.empty() && listed.back() == '/';
        if (is_folder) listed.pop_back();
        const size_t slash = listed.rfind('/');
        const std::string parent = slash == std::string::npos ? "" : listed.substr(0, slash);
        std::optional<std::vector<std::string>> parts = dos_parts_of(listed);
        if (!parts || folders_listed.count(parent) == 0) return;
        std::string target = folder;
        for (const std::string& part : *parts) target += "/" + part;
        if (!targets.insert(target).second) return;
        if (is_folder) {
            folders_listed.insert(listed);
            if (!make_folders(target)) *complaint = "cannot make " + target + ": " + std::strerror(errno);
            return;
        }
        auto size = sizes.find(listed);
        if (size == sizes.end()) {
            *complaint = "mdir lists no size for " + listed;
            return;
        }
        files->push_back({listed, target.substr(0, target.rfind('/')), parts->back(), size->second});
    });
    return complaint->empty();
}

}  // namespace

std::string unpack_floppy_image(const std::string& image, std::string* complaint) {
    if (!make_unpack_root(complaint)) return {};
    Finished listing = run_mtools({"mdir", "-/", "-b", "-i", image, IMAGE_ROOT}, Output::bare_listing);
    Finished full = listing.ok ? run_mtools({"mdir", "-/", "-i", image, IMAGE_ROOT}) : Finished{};
    if (!listing.ok || !full.ok) {
        const std::string& errors = listing.ok ? full.errors : listing.errors;
        *complaint = errors.empty() ? "mtools cannot read it" : errors;
        return {};
    }
    std::string folder = unpack_root + "/disk" + std::to_string(++unpacked_count);
    if (::mkdir(folder.c_str(), 0777) != 0) {
        *complaint = "cannot make " + folder + ": " + std::strerror(errno);
        return {};
    }
    std::vector<ImageFile> files;
    if (plan_copy(listing.output, listed_sizes(full.output), folder, &files, complaint)) {
        // A folder's files are copied together, whatever order the listing gave them in.
        std::stable_sort(files.begin(), files.end(),
                         [](const ImageFile& a, const ImageFile& b) { return a.folder < b.folder; });
        *complaint = copy_files(image, files);
        if (complaint->empty()) return folder;
    }
    remove_tree(folder);  // nothing of an image that is not whole is used
    return {};
}

void remove_unpacked_images() {
    if (unpack_root.empty()) return;
    remove_tree(unpack_root);
    if (reaper_pipe >= 0) close(reaper_pipe);
    reaper_pipe = -1;
    unpack_root.clear();
    unpacked_count = 0;
}

}  // namespace host
