// HOOKTEST.EXE: the installer's interrupt handlers (platform/dos/capture_hooks.S) in a
// real DOS, entered the way other programs and DOS enter them. Test code only.
//
// It checks a swallowed write (the dots, AX = the count, the caller's flags and 32-bit
// registers kept), requests that are handed on, the answers to critical errors, and the
// vectors given back by a Ctrl-Break; then it takes the hooks once more and ends with
// 4Ch without giving them back, which the handler must do itself. A run of VECTORS
// after it shows whether interrupt 21h is the system's again.
//
// Results are printed once the hooks are given back (standard output is swallowed while
// they are in place): one line per failed check and "HOOKTEST: n checks, m failed".
#include "install/capture.h"
#include "install/capture_output.h"
#include "install/progress.h"
#include "install/screen.h"
#include "platform/dos/dos_interrupts.h"
#include "platform/dos/program_entry.h"
#include "platform/platform.h"
#include "platform/runtime.h"


extern "C" {
void dos_service_hook();
void critical_error_hook();
void previous_break_handler();
void previous_critical_handler();
extern volatile uint8_t previous_break_reached;
extern volatile uint8_t previous_critical_reached;
uint32_t ebp_after_write;  // EBP as a write left it (stored by absolute address: EBP is in use)
}

namespace {

using platform::dos::FarAddress;

constexpr uint16_t PAGE_2 = 2 * 4096;
constexpr uint16_t DOT_ROW = 16;  // progress_row + 9

char failures[1200];
uint16_t failures_length;
int16_t checks, failed;

void check(bool ok, const char* what) {
    ++checks;
    if (ok) return;
    ++failed;
    failures_length = static_cast<uint16_t>(failures_length +
        format_text(failures + failures_length, sizeof failures - failures_length, "FAILED: %s\r\n", what));
}

struct WriteAnswer {
    uint16_t ax, cx;
    bool carry;
    uint32_t esi, edi, ebp;
};

// A write through INT 21h as any program makes it, with the carry set or clear before.
WriteAnswer write_through_int21(uint16_t handle, const char* bytes, uint16_t count, bool carry_before) {
    WriteAnswer a;
    uint32_t esi = 0x5A5A1234, edi = 0xA5A54321;
    uint16_t ax = 0x4000, cx = count;
    bool carry;
    uint8_t set_carry = carry_before ? 1 : 0;
    asm volatile(
        "testb $1, %[set_carry]\n\t"  // read before ESP and EBP move
        "pushl %%ebp\n\t"
        "movl $0x3C3C0000, %%ebp\n\t"
        "clc\n\t"
        "jz 1f\n\t"
        "stc\n"
        "1:\n\t"
        "int $0x21\n\t"
        "movl %%ebp, ebp_after_write\n\t"
        "popl %%ebp"
        : "+a"(ax), "+c"(cx), "+S"(esi), "+D"(edi), "=@ccc"(carry)
        : "b"(handle), "d"(bytes), [set_carry] "m"(set_carry)
        : "memory");
    a.ax = ax;
    a.cx = cx;
    a.carry = carry;
    a.esi = esi;
    a.edi = edi;
    a.ebp = ebp_after_write;
    return a;
}

// INT 24h as DOS issues it; the answer in AL.
uint8_t critical_error(uint8_t ah, uint16_t di) {
    uint16_t ax = static_cast<uint16_t>(ah << 8);
    asm volatile("int $0x24" : "+a"(ax) : "D"(di) : "memory");
    return static_cast<uint8_t>(ax);
}

uint8_t dot_at(uint16_t column) { return platform::text_peek(static_cast<uint16_t>(PAGE_2 + (DOT_ROW * 80 + column) * 2)); }

void check_writes() {
    WriteAnswer a = write_through_int21(1, "line\r\nline\r\n\r", 13, false);
    check(a.ax == 13, "a swallowed write answers AX = the count");
    check(a.cx == 13 && !a.carry, "a swallowed write keeps CX and the carry clear");
    check(a.esi == 0x5A5A1234 && a.edi == 0xA5A54321 && a.ebp == 0x3C3C0000,
          "the caller's 32-bit registers are kept");
    check(dot_at(29) == '.' && dot_at(30) == '.' && dot_at(31) == '.' && dot_at(32) != '.',
          "three carriage returns draw three dots");
    check(platform::text_peek(static_cast<uint16_t>(PAGE_2 + (DOT_ROW * 80 + 29) * 2 + 1)) == 0x1E,
          "the dots are yellow on blue");
    check(dot_column == 32, "dot_column follows the dots");

    a = write_through_int21(1, "\r", 0, true);
    check(a.carry && a.ax == 0 && dot_at(32) != '.', "a write of no bytes draws nothing and keeps the carry");

    platform::Result to_stderr = platform::file_write(platform::HANDLE_STDERR, "", 0);
    check(to_stderr.ok(), "a write to handle 2 reaches DOS");
    platform::Result file = platform::file_create("HOOKTEST.TMP");
    check(file.ok(), "a file can be created through the hook");
    if (file.ok()) {
        platform::Result written = platform::file_write(file.value, "ab\r\n", 4);
        check(written.ok() && written.value == 4, "a write to a file reaches DOS");
        platform::file_close(file.value);
        platform::file_delete("HOOKTEST.TMP");
    }
    check(dot_column == 32, "only handle 1 draws dots");
}

// The lines reach the installer's code whole, however long the write: the handler copies
// them over in chunks.
void check_lines() {
    forget_captured_lines();
    write_through_int21(1, " Extract: A ...  done.\r\n", 24, false);
    check(captured_extraction() == CapturedExtraction::whole, "a whole member's line is no error");
    static char long_line[300];
    memset(long_line, 'x', sizeof long_line);
    memcpy(long_line + 291, "  done.\r\n", 9);
    long_line[100] = '\r';  // an error line ended inside the first chunk
    uint16_t first_dot = dot_column;
    write_through_int21(1, long_line + 101, sizeof long_line - 101, false);
    check(captured_extraction() == CapturedExtraction::whole && dot_column == first_dot + 1,
          "a long line is seen to its end");
    write_through_int21(1, long_line, sizeof long_line, false);
    check(captured_extraction() == CapturedExtraction::damaged && dot_column == first_dot + 3,
          "a line the installer does not know, in a long write, is seen");
    forget_captured_lines();
}

void check_critical_errors() {
    previous_critical_reached = 0;
    check(critical_error(0x08, 2) == 3, "drive not ready, fail allowed: fail");
    check(critical_error(0x00, 2) == 0, "drive not ready, fail not allowed: ignore");
    check(critical_error(0x18, 0x7F02) == 3, "only DI's low byte names the error");
    check(previous_critical_reached == 0, "drive not ready never reaches the previous handler");
    check(critical_error(0x88, 2) == 1 && previous_critical_reached == 1,
          "a character device's error goes to the previous handler");
    previous_critical_reached = 0;
    check(critical_error(0x08, 0) == 1 && previous_critical_reached == 1,
          "write protection goes to the previous handler");
}

}  // namespace

namespace platform::dos {

const char program_name[] = "HOOKTEST";

int program_main(int, char**) {
    // Where the dots go: the progress page, four volumes down.
    current_page = 2;
    progress_row = 7;
    // Stand-ins for whatever held 23h and 24h before; DOS puts the real ones back at the end.
    set_interrupt_vector(0x23, code_address(previous_break_handler));
    set_interrupt_vector(0x24, code_address(previous_critical_handler));
    FarAddress system_dos = get_interrupt_vector(0x21);

    install_hooks();
    check(get_interrupt_vector(0x21) == code_address(dos_service_hook), "install_hooks takes 21h");
    check(get_interrupt_vector(0x24) == code_address(critical_error_hook), "install_hooks takes 24h");
    install_hooks();  // a second time keeps the vectors found by the first
    check_writes();
    check_lines();
    check_critical_errors();

    // Ctrl-Break in the installer itself: the vectors go back before the previous handler
    // (here a stand-in that lets the program go on) is reached.
    previous_break_reached = 0;
    asm volatile("int $0x23" ::: "memory");
    check(previous_break_reached == 1, "Ctrl-Break reaches the previous handler");
    check(get_interrupt_vector(0x21) == system_dos, "Ctrl-Break gives 21h back");
    check(get_interrupt_vector(0x24) == code_address(previous_critical_handler), "Ctrl-Break gives 24h back");
    remove_hooks();  // nothing left to do

    char line[64];
    int n = format_text(line, sizeof line, "HOOKTEST: %d checks, %d failed\r\n", checks, failed);
    platform::file_write(HANDLE_STDOUT, failures, failures_length);
    platform::file_write(HANDLE_STDOUT, line, static_cast<uint16_t>(n));

    // Ending with the hooks in place, as a run-time abort would: the 4Ch request itself
    // must give 21h back.
    install_hooks();
    platform::program_exit(0);
}

}  // namespace platform::dos
