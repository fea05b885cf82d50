// DOSTEST.EXE: the DOS platform layer and start-up checked on DOS itself (DOSBox in the
// tests). Run from a folder it may write in, with the parameters tests/dos/dostest.sh
// gives; "DOSTEST NOCOMSPEC" runs the one check that needs COMSPEC removed first.
#include "checks.h"
#include "platform/dos/program_entry.h"
#include "platform/runtime.h"

namespace platform::dos {

const char program_name[] = "DOSTEST";

int program_main(int argc, char** argv) {
    if (argc == 2 && strlen(argv[1]) == 9 && memcmp(argv[1], "NOCOMSPEC", 9) == 0) {
        check_without_comspec();
    } else {
        check_parameters(argc, argv);
        check_start_up_state();
        check_runtime();
        check_division();
        check_files();
        check_directories_and_drives();
        check_file_time();
        check_far_buffer();
        check_text_memory();
        check_bios();
        check_environment();
        check_child_program();
        check_critical_errors();
    }
    print_summary();
    return failed_checks();
}

}  // namespace platform::dos
