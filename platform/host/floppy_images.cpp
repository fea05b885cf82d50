// FAT floppy images as disks: mtools reads an image's files into a private folder that the
// drive then holds as it holds any disk folder. The image itself is only ever read.
//
// Every name comes out of the image, which may be hand-made: each part of a path must be a
// DOS name (no "..", no separator, no character DOS refuses) before anything is created for
// it, and the Linux name created is that DOS name, so nothing can land outside the folder.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/common/dos_names.h"
#include "platform/host/host_internal.h"

extern char** environ;

namespace host {
namespace {

constexpr const char* IMAGE_ROOT = "::/";  // mtools' name for the root of the image given with -i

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

// What `fd` gives until its end, or false when the listing is cut off as above.
bool read_listing(int fd, std::string& text) {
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
        for (size_t end; (end = text.find('\n', line_start)) != std::string::npos; line_start = end + 1) {
            if (end - line_start > MAX_LISTED_PATH) return false;
            if (!lines.insert(text.substr(line_start, end - line_start)).second) return false;
        }
        if (text.size() - line_start > MAX_LISTED_PATH) return false;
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
Finished run_mtools(const std::vector<std::string>& arguments) {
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
        whole = read_listing(output[0], result.output);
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

// A process of its own removes the folder once this one has ended, however it ends: Ctrl-C
// and other fatal signals leave without running exit handlers. It waits for the end of a
// pipe that only this process holds (not its children: the end is closed on exec), in a
// session of its own so that the terminal's signals do not reach it.
void start_reaper(const std::string& folder) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    pid_t child = fork();
    if (child == 0) {
        if (fork() != 0) _exit(0);  // the reaper is the grandchild: init waits for it
        setsid();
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

bool make_unpack_root(std::string* complaint) {
    if (!unpack_root.empty()) return true;
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/morva-floppies-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        *complaint = "cannot make a folder for it in " + pattern.substr(0, pattern.rfind('/')) + ": " +
                     std::strerror(errno);
        return false;
    }
    unpack_root = pattern;
    start_reaper(unpack_root);
    static bool registered = false;
    if (!registered) std::atexit(remove_unpacked_images);
    registered = true;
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

bool unpack_entry(const std::string& image, const std::string& listed, const std::string& folder,
                  std::string* complaint) {
    bool is_folder = !listed.empty() && listed.back() == '/';
    std::string path = is_folder ? listed.substr(0, listed.size() - 1) : listed;
    std::optional<std::vector<std::string>> parts = dos_parts_of(path);
    if (!parts) return true;
    std::string target = folder;
    for (const std::string& part : *parts) target += "/" + part;
    if (is_folder) {
        make_folders(target);
        return true;
    }
    make_folders(target.substr(0, target.rfind('/')));
    struct stat st;
    if (lstat(target.c_str(), &st) == 0) return true;  // two names for one DOS name: the first stands
    Finished copy = run_mtools({"mcopy", "-n", "-m", "-i", image, IMAGE_ROOT + path, target});
    if (!copy.ok) {
        *complaint = "cannot read " + path + ": " + copy.errors;
        return false;
    }
    make_read_only(target, parts->back());
    return true;
}

}  // namespace

std::string unpack_floppy_image(const std::string& image, std::string* complaint) {
    if (!make_unpack_root(complaint)) return {};
    Finished listing = run_mtools({"mdir", "-/", "-b", "-i", image, IMAGE_ROOT});
    if (!listing.ok) {
        *complaint = listing.errors.empty() ? "mtools cannot read it" : listing.errors;
        return {};
    }
    std::string folder = unpack_root + "/disk" + std::to_string(++unpacked_count);
    if (::mkdir(folder.c_str(), 0777) != 0) {
        *complaint = "cannot make " + folder + ": " + std::strerror(errno);
        return {};
    }
    const std::string root = IMAGE_ROOT;
    size_t at = 0;
    while (at < listing.output.size()) {
        size_t end = listing.output.find('\n', at);
        if (end == std::string::npos) end = listing.output.size();
        std::string line = listing.output.substr(at, end - at);
        at = end + 1;
        if (line.compare(0, root.size(), root) != 0) continue;
        if (!unpack_entry(image, line.substr(root.size()), folder, complaint)) return {};
    }
    return folder;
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
