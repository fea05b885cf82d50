// dosshell: the host stand-in for the command interpreter that COMSPEC names.
//
//     dosshell /c NAME PARAMETERS...
//
// Looks for NAME.COM, NAME.EXE and NAME.BAT (or NAME as given when it has an extension)
// without regard to case, in the current directory and then in each folder of PATH, as
// DOS does, and runs it with the parameters. A host distribution carries Linux builds of
// the programs under their DOS names, so UNSPOOL.EXE here is a Linux executable and is
// started directly; a .BAT file runs its lines one by one through the same lookup. The
// exit code is the program's. A NAME with a drive or a directory is looked for there
// only, through the drive mapping the parent handed down (host_platform.h).
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/common/dos_names.h"
#include "platform/host/host_internal.h"
#include "platform/host/host_platform.h"

namespace {

constexpr const char* BAD_COMMAND = "Bad command or file name\r\n";
constexpr int NOT_RUN = 1;  // what the shell's own failures end with
constexpr const char* SEARCH_ORDER[] = {".COM", ".EXE", ".BAT"};

void say(const std::string& text) {
    std::fflush(stdout);
    if (::write(STDOUT_FILENO, text.data(), text.size()) < 0) { /* nowhere to say it */ }
}

void complain(const std::string& text) {
    std::string line = "dosshell: " + text + "\n";
    if (::write(STDERR_FILENO, line.data(), line.size()) < 0) { /* nowhere to say it */ }
}

std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    for (char c : line) {
        if (static_cast<unsigned char>(c) > 0x20) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

bool is_regular_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The names to try for NAME: itself when it has an extension, else the three forms.
std::vector<std::string> candidates_for(const std::string& name) {
    size_t last_separator = name.find_last_of("\\/:");
    std::string base = last_separator == std::string::npos ? name : name.substr(last_separator + 1);
    if (base.find('.') != std::string::npos) return {name};
    std::vector<std::string> out;
    for (const char* extension : SEARCH_ORDER) out.push_back(name + extension);
    return out;
}

std::vector<std::string> search_folders() {
    std::vector<std::string> folders = {"."};
    const char* path = getenv("PATH");
    std::string list = path ? path : "";
    size_t at = 0;
    while (at <= list.size() && !list.empty()) {
        size_t next = list.find(':', at);
        if (next == std::string::npos) next = list.size();
        std::string folder = list.substr(at, next - at);
        folders.push_back(folder.empty() ? "." : folder);
        at = next + 1;
    }
    return folders;
}

// The Linux file NAME stands for, or "" when there is none.
std::string find_program(const std::string& name) {
    bool has_place = name.find_first_of("\\/:") != std::string::npos;
    if (has_place) {
        for (const std::string& candidate : candidates_for(name)) {
            host::LinuxPath path = host::linux_path_of(candidate.c_str());
            if (path.exists && is_regular_file(path.path)) return path.path;
        }
        return {};
    }
    std::vector<std::string> wanted;
    for (const std::string& candidate : candidates_for(name)) {
        std::optional<std::string> normal = dosnames::normal_name(candidate);
        if (normal) wanted.push_back(*normal);
    }
    for (const std::string& folder : search_folders())
        for (const std::string& normal : wanted) {
            std::string entry = host::entry_named(folder, normal);
            if (!entry.empty() && is_regular_file(folder + "/" + entry)) return folder + "/" + entry;
        }
    return {};
}

bool is_batch(const std::string& path) {
    return path.size() >= 4 && upper(path.substr(path.size() - 4)) == ".BAT";
}

int run_line(const std::string& line);

int start_program(const std::string& path, const std::vector<std::string>& words) {
    char magic[2] = {0, 0};
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        if (std::fread(magic, 1, 2, file) < 2) magic[0] = 0;
        std::fclose(file);
    }
    if ((magic[0] == 'M' && magic[1] == 'Z') || (magic[0] == 'Z' && magic[1] == 'M')) {
        complain(words[0] + " is a DOS program; on Linux only Linux builds can be run");
        return NOT_RUN;
    }
    std::vector<std::string> arguments = words;
    arguments[0] = path;
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        execv(path.c_str(), argv.data());
        complain("cannot run " + words[0] + ": " + std::strerror(errno));
        _exit(126);
    }
    if (child < 0) {
        complain(std::string("cannot start a program: ") + std::strerror(errno));
        return NOT_RUN;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// %0 to %9 are the batch file's name and parameters, %% a percent sign.
std::string substitute(const std::string& line, const std::vector<std::string>& words) {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '%' && i + 1 < line.size()) {
            char next = line[i + 1];
            if (next == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (next >= '0' && next <= '9') {
                size_t index = static_cast<size_t>(next - '0');
                if (index < words.size()) out += words[index];
                ++i;
                continue;
            }
        }
        out += line[i];
    }
    return out;
}

// The lines of a batch file, as DOS runs them: '@' hides a line, REM and labels are
// skipped, ECHO prints; starting another batch file hands over to it for good.
int run_batch(const std::string& path, const std::vector<std::string>& words) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    std::string line;
    int code = 0;
    while (std::getline(content, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\x1A')) line.pop_back();
        line = substitute(line, words);
        size_t start = line.find_first_not_of(" \t@");
        if (start == std::string::npos || line[start] == ':') continue;
        line = line.substr(start);
        std::vector<std::string> parts = words_of(line);
        std::string verb = upper(parts[0]);
        if (verb == "REM") continue;
        if (verb == "ECHO") {
            std::string rest = line.size() > 5 ? line.substr(5) : "";
            if (upper(rest) != "OFF" && upper(rest) != "ON" && !rest.empty()) say(rest + "\r\n");
            continue;
        }
        if (verb == "CALL") {
            code = run_line(line.substr(4));
            continue;
        }
        std::string program = find_program(parts[0]);
        if (!program.empty() && is_batch(program)) return run_batch(program, parts);
        code = run_line(line);
    }
    return code;
}

int run_line(const std::string& line) {
    std::vector<std::string> words = words_of(line);
    if (words.empty()) return 0;
    std::string program = find_program(words[0]);
    if (program.empty()) {
        say(BAD_COMMAND);
        return NOT_RUN;
    }
    if (is_batch(program)) return run_batch(program, words);
    return start_program(program, words);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || (std::strcmp(argv[1], "/c") != 0 && std::strcmp(argv[1], "/C") != 0)) {
        complain("runs one command: dosshell /c NAME [PARAMETERS]");
        return NOT_RUN;
    }
    std::string line;
    for (int i = 2; i < argc; ++i) {
        if (!line.empty()) line += ' ';
        line += argv[i];
    }
    return run_line(line);
}
