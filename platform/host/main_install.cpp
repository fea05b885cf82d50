// Linux start-up of the installer. The reason an installation halted is said once more on
// standard error as the program ends, after the terminal has been given back, so that it
// stays in view (or in a log) beside the exit code 1.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/host/host_platform.h"

namespace {

std::string program_name = "installer";  // argv[0] says which; this only when it is missing
std::string halt_text;

void say_why_it_halted() {
    if (!halt_text.empty()) std::fprintf(stderr, "%s: %s\n", program_name.c_str(), halt_text.c_str());
}

}  // namespace

namespace platform {

void report_halt(const char* text) { halt_text = text; }

}  // namespace platform

int main(int argc, char** argv) {
    if (argc > 0) {
        program_name = argv[0];
        program_name.erase(0, program_name.rfind('/') + 1);
    }
    // Runs after program_exit has restored the terminal.
    std::atexit(say_why_it_halted);
    host::run_program(install_main, argc, argv, host::ProgramKind::installer);
}
