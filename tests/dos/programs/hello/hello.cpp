// HELLO.EXE: the smallest program of ours, for checking the start-up: its parameters and
// exit code, and (with the parameter BREAK) the run-time's answer to Ctrl-Break.
#include "platform/dos/program_entry.h"
#include "platform/platform.h"
#include "platform/runtime.h"

namespace platform::dos {

const char program_name[] = "HELLO";

int program_main(int argc, char** argv) {
    char line[160];
    int n = format_text(line, sizeof line, "Hello from %s, %d parameter(s):", argv[0], argc - 1);
    file_write(HANDLE_STDOUT, line, static_cast<uint16_t>(n));
    for (int i = 1; i < argc; ++i) {
        n = format_text(line, sizeof line, " [%s]", argv[i]);
        file_write(HANDLE_STDOUT, line, static_cast<uint16_t>(n));
    }
    file_write(HANDLE_STDOUT, "\r\n", 2);
    if (argc > 1 && memcmp(argv[1], "BREAK", 6) == 0) {
        // What DOS does when it sees Ctrl-Break: the program must end here, with 255.
        asm volatile("int $0x23" ::: "memory");
        file_write(HANDLE_STDOUT, "still running\r\n", 15);
    }
    return argc - 1;
}

}  // namespace platform::dos
