// The C++ half of the start-up: static constructors, the parameters from the command
// tail, the program's main function and its exit code.
#include "platform/dos/dos_interrupts.h"
#include "platform/dos/far_memory.h"
#include "platform/dos/program_entry.h"
#include "platform/platform.h"
#include "platform/runtime.h"

uint16_t dos_psp_segment;
uint16_t dos_environment_segment;

extern "C" {
using Constructor = void (*)();
extern Constructor __init_array_start[];  // from morva.ld
extern Constructor __init_array_end[];
}

namespace {

constexpr uint16_t PSP_TAIL_LENGTH = 0x80;  // count byte
constexpr uint16_t PSP_TAIL_TEXT = 0x81;    // the text, ended by 0Dh (not counted)
constexpr uint16_t MAX_TAIL_BYTES = 127;
// Runs of non-blank characters separated by blanks: 127 bytes hold at most 64.
constexpr int MAX_PARAMETERS = 64;

char tail_text[MAX_TAIL_BYTES + 1];
char program_name_copy[16];
char* parameters[MAX_PARAMETERS + 2];  // argv[0], the parameters, a null pointer

void run_constructors() {
    for (Constructor* c = __init_array_start; c != __init_array_end; ++c) (*c)();
}

// Cuts the command tail (a copy of it) into NUL-terminated runs of characters above
// 20h, as the programs' parameters. Returns argc.
int split_command_tail() {
    uint16_t length = platform::dos::far_peek8(dos_psp_segment, PSP_TAIL_LENGTH);
    if (length > MAX_TAIL_BYTES) length = MAX_TAIL_BYTES;
    platform::dos::far_copy_in(tail_text, dos_psp_segment, PSP_TAIL_TEXT, length);
    tail_text[length] = '\0';

    size_t name_length = strlen(platform::dos::program_name);
    if (name_length >= sizeof program_name_copy) name_length = sizeof program_name_copy - 1;
    memcpy(program_name_copy, platform::dos::program_name, name_length);
    parameters[0] = program_name_copy;

    int argc = 1;
    for (uint16_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(tail_text[i]);
        bool blank = c <= 0x20;
        if (blank) {
            tail_text[i] = '\0';
        } else if (i == 0 || tail_text[i - 1] == '\0') {
            if (argc <= MAX_PARAMETERS) parameters[argc++] = &tail_text[i];
        }
    }
    parameters[argc] = nullptr;
    return argc;
}

}  // namespace

extern "C" [[noreturn]] void dos_start() {
    run_constructors();
    platform::dos::end_on_break();
    int argc = split_command_tail();
    int code = platform::dos::program_main(argc, parameters);
    platform::program_exit(static_cast<uint8_t>(code));
}
