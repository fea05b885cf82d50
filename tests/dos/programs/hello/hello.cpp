// HELLO.EXE: the smallest program of ours, for checking the start-up by hand.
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
    return argc - 1;
}

}  // namespace platform::dos
