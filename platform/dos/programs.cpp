// Running the command interpreter (COMSPEC /c command) and waiting for it (4Bh, 4Dh).
//
// The executable's maximum allocation equals its minimum, so the child finds all the
// memory we do not hold; nothing needs shrinking first.
#include "platform/dos/dos_services.h"
#include "platform/dos/far_memory.h"
#include "platform/platform.h"
#include "platform/runtime.h"

extern "C" uint16_t dos_execute_program(const char* program, const void* parameter_block);

namespace platform {

namespace {

constexpr uint16_t PATH_CAPACITY = 128;       // a COMSPEC value longer than this is cut
constexpr uint16_t TAIL_TEXT_CAPACITY = 126;  // a command tail: count, 126 bytes, 0Dh
constexpr uint16_t ERROR_BAD_FORMAT = 11;     // the command does not fit a command tail
constexpr char INTERPRETER_OPTION[] = "/c ";

struct ExecParameterBlock {
    uint16_t environment;  // 0: the child gets a copy of ours
    uint16_t tail_offset, tail_segment;
    uint16_t fcb1_offset, fcb1_segment;
    uint16_t fcb2_offset, fcb2_segment;
} __attribute__((packed));

struct CommandTail {
    uint8_t count;
    char text[TAIL_TEXT_CAPACITY + 1];  // the text and its 0Dh
} __attribute__((packed));

// An unopened FCB: current drive, blank name. The interpreter parses its own tail.
struct BlankFcb {
    uint8_t drive = 0;
    char name[11] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    uint8_t rest[25] = {};
} __attribute__((packed));

char interpreter_path[PATH_CAPACITY];
CommandTail tail;
ExecParameterBlock parameters;
BlankFcb blank_fcb;

// "/c " + command as a DOS command tail. False when it does not fit: cutting it would
// run another command than the one asked for.
bool build_tail(const char* command) {
    size_t option_length = sizeof INTERPRETER_OPTION - 1;
    size_t command_length = strlen(command);
    if (option_length + command_length > TAIL_TEXT_CAPACITY) return false;
    memcpy(tail.text, INTERPRETER_OPTION, option_length);
    memcpy(tail.text + option_length, command, command_length);
    tail.count = static_cast<uint8_t>(option_length + command_length);
    tail.text[tail.count] = '\r';
    return true;
}

uint16_t child_exit_code() {
    dos::Registers r{};
    r.ax = 0x4D00;
    dos::call_dos(r);
    return r.ax;  // AL the exit code, AH how it ended
}

}  // namespace

Result run_command_interpreter(const char* command) {
    if (!env_get("COMSPEC", interpreter_path, sizeof interpreter_path) || interpreter_path[0] == '\0')
        return {0, ERROR_FILE_NOT_FOUND};
    if (!build_tail(command)) return {0, ERROR_BAD_FORMAT};

    uint16_t ds = dos::near_segment();
    parameters = {0, dos::offset_of(&tail), ds, dos::offset_of(&blank_fcb), ds,
                  dos::offset_of(&blank_fcb), ds};
    if (dos_execute_program(interpreter_path, &parameters) != 0) return {0, ERROR_FILE_NOT_FOUND};
    return {child_exit_code(), 0};
}

void report_halt(const char*) {}
void report_input_missing(const char*) {}

}  // namespace platform
