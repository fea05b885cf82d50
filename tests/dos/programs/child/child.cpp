// CHILD.EXE: started by DOSTEST through the command interpreter. It writes its parameters
// to CHILD.OUT and a line to standard output, and uses far tables of its own, so that
// the parent can see that it ran and that the child's FS did not stay behind.
#include "platform/dos/program_entry.h"
#include "platform/far_table.h"
#include "platform/platform.h"
#include "platform/runtime.h"

FAR_TABLE FarTable<uint16_t, 4000> child_scratch;

namespace platform::dos {

const char program_name[] = "CHILD";

int program_main(int argc, char** argv) {
    child_scratch.fill(0xC5C5);

    char line[200];
    int n = format_text(line, sizeof line, "child: %d parameter(s):", argc - 1);
    for (int i = 1; i < argc; ++i)
        n += format_text(line + n, sizeof line - static_cast<size_t>(n), " [%s]", argv[i]);
    n += format_text(line + n, sizeof line - static_cast<size_t>(n), "\r\n");

    Result out = file_create("CHILD.OUT");
    if (!out.ok()) return 1;
    file_write(out.value, line, static_cast<uint16_t>(n));
    file_close(out.value);
    file_write(HANDLE_STDOUT, "child ran\r\n", 11);
    return 7;
}

}  // namespace platform::dos
