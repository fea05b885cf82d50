// Linux start-up of the extractor. When it finds no archive, one line on standard error
// says which DOS name it looked for and in which folder: a Linux user who types a long or
// a Linux path sees why nothing happened (standard output keeps the DOS program's lines).
#include <cstdio>
#include <string>

#include "platform/host/host_platform.h"

namespace {

std::string program_name = "unspool";

}  // namespace

namespace platform {

void report_input_missing(const char* name) {
    const std::string note = "names on mapped drives are DOS 8.3 names";
    host::LinuxPath where = host::linux_path_of(name);
    std::string line;
    if (where.error == 0) {
        const size_t slash = where.path.rfind('/');
        line = "no archive " + where.path.substr(slash + 1) + " in " + where.path.substr(0, slash) + " (" + note + ")";
    } else {
        const char drive = static_cast<char>('A' + platform::drive_current());
        line = std::string("no archive ") + name + ": its drive or directory is not there (the current directory of " +
               drive + ": is " + host::current_linux_folder() + "; " + note + ")";
    }
    std::fprintf(stderr, "%s: %s\n", program_name.c_str(), line.c_str());
}

}  // namespace platform

int main(int argc, char** argv) {
    if (argc > 0) {
        program_name = argv[0];
        program_name.erase(0, program_name.rfind('/') + 1);
    }
    host::run_program(unspool_main, argc, argv);
}
