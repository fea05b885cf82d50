// The environment, a child program run through the command interpreter, and the
// critical-error answer.
#include "checks.h"
#include "request_spy.h"
#include "platform/dos/dos_interrupts.h"
#include "platform/dos/dos_services.h"
#include "platform/dos/far_memory.h"
#include "platform/far_table.h"
#include "platform/platform.h"
#include "platform/runtime.h"

using namespace platform;

extern "C" void dos_critical_error_handler();  // platform/dos/critical_error.S

namespace {

FAR_TABLE FarTable<uint16_t, 2000> parent_marks;
uint32_t near_mark = 0x12345678;

bool ends_with(const char* text, const char* tail) {
    size_t n = strlen(text), m = strlen(tail);
    return n >= m && memcmp(text + n - m, tail, m) == 0;
}

bool file_equals(const char* name, const char* expected) {
    char content[200] = {};
    Result file = file_open(name, OPEN_READ);
    if (!file.ok()) return false;
    Result got = file_read(file.value, content, sizeof content - 1);
    file_close(file.value);
    return got.ok() && strlen(content) == strlen(expected) && memcmp(content, expected, strlen(expected)) == 0;
}

void sink(const uint8_t*, uint16_t) {}

}  // namespace

void check_environment() {
    char value[128];
    check(env_get("COMSPEC", value, sizeof value), "env_get finds COMSPEC");
    check(ends_with(value, "COMMAND.COM"), "COMSPEC names the command interpreter");
    char cut[4];
    check(env_get("COMSPEC", cut, sizeof cut) && strlen(cut) == 3 && memcmp(cut, value, 3) == 0,
          "env_get cuts the value to the capacity");
    check(!env_get("NO_SUCH_VARIABLE", value, sizeof value), "env_get of a missing variable");
    check(!env_get("COMSPE", value, sizeof value), "env_get matches whole names only");
    check(env_get("MORVA", value, sizeof value), "env_get of a variable set before the run");
    check_text(value, "long night", "env_get gives the value");
}

// CHILD.EXE is one of ours: it loads FS with its own far segment and leaves it so.
void check_child_program() {
    for (size_t i = 0; i < parent_marks.size(); ++i) parent_marks.set(i, static_cast<uint16_t>(i * 3));
    uint16_t fs_before = platform::dos::far_table_segment();
    set_child_console_sink(sink);
    check(platform::dos::child_console_sink() == sink, "set_child_console_sink records the sink");

    file_delete("CHILD.OUT");
    Result ran = run_command_interpreter("CHILD.EXE one TWO");
    check(ran.ok(), "run_command_interpreter");
    check(file_equals("CHILD.OUT", "child: 2 parameter(s): [one] [TWO]\r\n"), "the child ran with its parameters");

    check_equal(platform::dos::far_table_segment(), fs_before, "FS is ours again after the child");
    bool kept = true;
    for (size_t i = 0; i < parent_marks.size(); ++i) kept = kept && parent_marks.get(i) == static_cast<uint16_t>(i * 3);
    check(kept && near_mark == 0x12345678, "our memory is as the child found it");

    char long_command[130];
    memset(long_command, 'A', sizeof long_command - 1);
    long_command[sizeof long_command - 1] = '\0';
    check_equal(run_command_interpreter(long_command).error, 11, "a command too long for a tail is refused");
    check(run_command_interpreter("NOSUCH.EXE").ok(), "the interpreter starts even for a missing program");
}

void check_critical_errors() {
    using namespace platform::dos;
    fail_critical_errors();
    check(get_interrupt_vector(0x24) == code_address(dos_critical_error_handler),
          "fail_critical_errors takes INT 24h");

    spy_on_next_request(SPY_CRITICAL);
    Result failed = file_open("A:\\MVARC.ZIP", OPEN_READ);
    stop_spying();

    check_equal(spy_critical_answer, 3, "the critical error is answered with fail");
    check_equal(failed.error, 152, "drive not ready fails the request with 152");
    check_equal(file_open("MISSING.DAT", OPEN_READ).error, ERROR_FILE_NOT_FOUND,
                "the next failure is an ordinary one again");
}

// Run after SET COMSPEC= in the same session.
void check_without_comspec() {
    char value[128];
    check(!env_get("COMSPEC", value, sizeof value), "COMSPEC is gone");
    check_equal(run_command_interpreter("CHILD.EXE").error, ERROR_FILE_NOT_FOUND,
                "run_command_interpreter without COMSPEC: file not found");
}
