// Child programs, the environment, the bell and the way out on Linux.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/host_folders.h"
#include "platform/host/host_internal.h"
#include "platform/host/host_platform.h"
#include "platform/platform.h"

extern char** environ;

namespace host {
namespace {

constexpr size_t CHILD_OUTPUT_CHUNK = 4096;
constexpr const char* STAND_IN_INTERPRETER = "dosshell";

std::string folder_of_running_program() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    path[n] = '\0';
    std::string text(path);
    size_t slash = text.rfind('/');
    return slash == 0 ? "/" : text.substr(0, slash);
}

// The stand-in next to the running program, else the first on PATH (a program copied
// from a floppy folder has none beside it).
std::string stand_in_interpreter() {
    std::string beside = folder_of_running_program() + "/" + STAND_IN_INTERPRETER;
    if (access(beside.c_str(), X_OK) == 0) return beside;
    const char* path = getenv("PATH");
    std::string list = path ? path : "";
    for (size_t at = 0; at < list.size();) {
        size_t next = list.find(':', at);
        if (next == std::string::npos) next = list.size();
        std::string candidate = (next > at ? list.substr(at, next - at) : ".") + "/" + STAND_IN_INTERPRETER;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        at = next + 1;
    }
    return beside;
}

// COMSPEC names the interpreter as a DOS path ("C:\DOSSHELL") or a Linux one; without it,
// the project's stand-in serves.
std::string interpreter_path() {
    const char* comspec = getenv("COMSPEC");
    if (comspec == nullptr || *comspec == '\0') return stand_in_interpreter();
    if (std::strlen(comspec) >= 2 && comspec[1] == ':') {
        LinuxPath path = linux_path_of(comspec);
        return path.exists ? path.path : std::string{};
    }
    return comspec;
}

// Why the installer will not be able to start the extractor, or "": said at start, where
// it can be read, rather than only as missing game files at the end.
std::string interpreter_warning() {
    std::string program = interpreter_path();
    struct stat st;
    if (!program.empty() && stat(program.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(program.c_str(), X_OK) == 0)
        return {};
    const char* comspec = getenv("COMSPEC");
    if (comspec == nullptr || *comspec == '\0')
        return std::string("COMSPEC: not set, and no ") + STAND_IN_INTERPRETER +
               " beside the program or on PATH: the extractor cannot be started\n";
    return std::string("COMSPEC: ") + comspec + " is not there or cannot be run: the extractor cannot be started\n";
}

// Warnings would vanish behind the screen the moment it opens: the user reads them first.
void wait_for_enter() {
    std::fputs("Press Enter to go on, Ctrl-C to stop.\n", stderr);
    char line[256];
    if (std::fgets(line, sizeof line, stdin) == nullptr) std::clearerr(stdin);
}

bool is_mapping_entry(const char* entry) {
    for (const char* prefix : {"MORVA_DRIVE_", "MORVA_DISK_", "MORVA_CWD_", "MORVA_READ_ONLY_", "MORVA_CURRENT_DRIVE="})
        if (std::strncmp(entry, prefix, std::strlen(prefix)) == 0) return true;
    return false;
}

// The parent's environment with the mapping as it stands now.
std::vector<std::string> child_environment() {
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e)
        if (!is_mapping_entry(*e)) entries.push_back(*e);
    for (std::string& entry : mapping_environment()) entries.push_back(std::move(entry));
    return entries;
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

// Hands the child's output to the sink as it comes, keeping the screen up to date.
void pass_output_to_sink(int from, platform::ConsoleSink sink) {
    uint8_t buffer[CHILD_OUTPUT_CHUNK];
    while (true) {
        ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        sink(buffer, static_cast<uint16_t>(n));
        screen_hooks().render_if_due();
    }
    screen_hooks().render_now();
}

int wait_for(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

bool never_up() { return false; }
void nothing_to_do() {}
void bell_on_standard_output() {
    const char bell_byte = 7;
    if (::write(STDOUT_FILENO, &bell_byte, 1) < 0) { /* no terminal to ring */ }
}
constexpr ScreenHooks NO_SCREEN = {never_up,      nothing_to_do, nothing_to_do, nothing_to_do,
                                   nothing_to_do, nothing_to_do, nothing_to_do, bell_on_standard_output};
const ScreenHooks* attached_screen = &NO_SCREEN;

}  // namespace

const ScreenHooks& screen_hooks() { return *attached_screen; }
void attach_screen(const ScreenHooks* hooks) { attached_screen = hooks ? hooks : &NO_SCREEN; }

[[noreturn]] void run_program(int (*entry)(int, char**), int argc, char** argv, ProgramKind kind) {
    if (std::string problem = working_folder_problem(); !problem.empty()) {
        const char* name = argc > 0 ? argv[0] : "";
        if (const char* slash = std::strrchr(name, '/')) name = slash + 1;
        std::fprintf(stderr, "%s: %s; start it from a folder that exists\n", name, problem.c_str());
        platform::program_exit(1);  // before anything is read or written
    }
    std::string complaints = load_drive_map();
    // Only an installation runs the extractor: started from a floppy drive (A: or B:).
    if (kind == ProgramKind::installer && current_drive_number() < 2) complaints += interpreter_warning();
    if (!complaints.empty()) {
        std::fputs(complaints.c_str(), stderr);
        if (kind == ProgramKind::installer && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && isatty(STDERR_FILENO))
            wait_for_enter();
    }
    std::vector<std::string> parameters = dos_parameters(argc, argv);
    parameters.insert(parameters.begin(), argc > 0 ? argv[0] : "");
    std::vector<char*> arguments = pointers_to(parameters);
    int code = entry(static_cast<int>(parameters.size()), arguments.data());
    platform::program_exit(static_cast<uint8_t>(code));
}

}  // namespace host

namespace platform {

Result run_command_interpreter(const char* command) {
    std::string program = host::interpreter_path();
    if (program.empty() || access(program.c_str(), X_OK) != 0) return Result{0, ERROR_FILE_NOT_FOUND};
    host::UniqueFd folder = host::open_current_folder();  // the child starts there, whatever the path leads to by then
    std::vector<std::string> environment = host::child_environment();
    std::vector<std::string> arguments = {program, "/c", command};
    std::vector<char*> envp = host::pointers_to(environment);
    std::vector<char*> argv = host::pointers_to(arguments);

    ConsoleSink sink = host::sink();
    int status_pipe[2];   // carries errno when the child cannot be started
    int output_pipe[2] = {-1, -1};
    if (pipe2(status_pipe, O_CLOEXEC) != 0) return Result{0, ERROR_FILE_NOT_FOUND};
    if (sink != nullptr && pipe2(output_pipe, O_CLOEXEC) != 0) {
        close(status_pipe[0]);
        close(status_pipe[1]);
        return Result{0, ERROR_FILE_NOT_FOUND};
    }
    if (sink == nullptr) host::screen_hooks().suspend();  // the child writes to the terminal itself
    std::fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        if (fchdir(folder.get()) == 0 && (sink == nullptr || dup2(output_pipe[1], STDOUT_FILENO) >= 0))
            execve(program.c_str(), argv.data(), envp.data());
        int error = errno;
        if (::write(status_pipe[1], &error, sizeof error) < 0) { /* the parent sees the end of the pipe */ }
        _exit(127);
    }
    close(status_pipe[1]);
    if (sink != nullptr) close(output_pipe[1]);
    if (child < 0) {
        close(status_pipe[0]);
        if (sink != nullptr) close(output_pipe[0]);
        host::screen_hooks().resume();
        return Result{0, ERROR_FILE_NOT_FOUND};
    }
    int start_error = 0;
    ssize_t got;
    while ((got = ::read(status_pipe[0], &start_error, sizeof start_error)) < 0 && errno == EINTR) {
    }
    close(status_pipe[0]);
    if (sink != nullptr) {
        if (got <= 0) host::pass_output_to_sink(output_pipe[0], sink);
        close(output_pipe[0]);
    }
    int code = host::wait_for(child);
    host::screen_hooks().resume();
    if (sink != nullptr) host::screen_hooks().repaint();  // whatever the child wrote past the pipe (its errors) is drawn over
    if (got > 0) return Result{0, ERROR_FILE_NOT_FOUND};
    return Result{static_cast<uint16_t>(code), 0};
}

bool env_get(const char* name, char* out, uint16_t capacity) {
    const char* value = getenv(name);
    if (value == nullptr) return false;
    if (capacity == 0) return true;
    size_t n = std::strlen(value);
    if (n > capacity - 1u) n = capacity - 1u;
    std::memcpy(out, value, n);
    out[n] = '\0';
    return true;
}

void char_out(uint8_t character) {
    if (character == 7) {
        host::screen_hooks().ring_bell();
        return;
    }
    // The programs send only the bell this way; other characters reach a plain terminal
    // and are dropped while the text pages own it.
    if (!host::screen_hooks().is_up() && ::write(STDOUT_FILENO, &character, 1) < 0) { /* nowhere to write */ }
}

void fail_critical_errors() {}  // Linux has no critical-error prompt to avoid

// Nothing to take on Linux: the child's output reaches the sink through its pipe.
void capture_interrupts_take() {}
void capture_interrupts_give_back() {}

[[noreturn]] void program_exit(uint8_t code) {
    host::screen_hooks().restore_terminal();
    std::fflush(stdout);
    std::exit(code);
}

}  // namespace platform
