// What the start-up promises: parameters from the command tail, segments, zeroed .bss and
// far tables, static constructors run; and the freestanding runtime.
#include <cstdint>

#include "checks.h"
#include "platform/dos/dos_interrupts.h"
#include "platform/dos/far_memory.h"
#include "platform/dos/program_entry.h"
#include "platform/far_table.h"
#include "platform/runtime.h"

extern "C" char __near_bytes[];  // morva.ld: where the far segment begins, as an offset

namespace {

volatile int constructor_seed = 41;
struct DynamicallyInitialised {
    int value;
    DynamicallyInitialised() : value(constructor_seed + 1) {}
};
DynamicallyInitialised initialised_at_start;

uint8_t zero_at_start[3000];
FAR_TABLE FarTable<uint8_t, 5000> far_zero_at_start;

uint16_t stack_segment() {
    uint16_t ss;
    asm("movw %%ss, %0" : "=r"(ss));
    return ss;
}

uint16_t extra_segment() {
    uint16_t es;
    asm("movw %%es, %0" : "=r"(es));
    return es;
}

uint32_t stack_pointer() {
    uint32_t esp;
    asm("movl %%esp, %0" : "=r"(esp));
    return esp;
}

}  // namespace

// Called as: DOSTEST Alpha   b=c  ..\GAME.ZIP
void check_parameters(int argc, char** argv) {
    check_equal(static_cast<uint32_t>(argc), 4, "argc counts the runs of the command tail");
    if (argc != 4) return;
    check_text(argv[0], "DOSTEST", "argv[0] is the program name");
    check_text(argv[1], "Alpha", "argv[1]");
    check_text(argv[2], "b=c", "argv[2] after several blanks");
    check_text(argv[3], "..\\GAME.ZIP", "argv[3]");
    check(argv[4] == nullptr, "argv ends with a null pointer");
}

void check_start_up_state() {
    using namespace platform::dos;
    uint16_t cs = code_segment();
    check(near_segment() == cs && stack_segment() == cs && extra_segment() == cs,
          "CS = DS = ES = SS");
    uint32_t esp = stack_pointer();
    check(esp < 0x10000 && esp > reinterpret_cast<uintptr_t>(&zero_at_start),
          "ESP is a 16-bit offset above .bss");
    uint16_t far_paragraph = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__near_bytes) >> 4);
    check_equal(far_table_segment(), static_cast<uint16_t>(cs + far_paragraph),
                "FS is the far segment right after the near one");
    check_equal(dos_psp_segment, static_cast<uint16_t>(cs - 0x10), "the PSP lies just below the image");
    check_equal(far_peek16(dos_psp_segment, 0), 0x20CD, "the PSP begins with INT 20h");
    check_equal(static_cast<uint32_t>(initialised_at_start.value), 42, "static constructors ran");

    bool zero = true;
    for (uint8_t byte : zero_at_start) zero = zero && byte == 0;
    check(zero, ".bss is zero");
    bool far_zero = true;
    for (size_t i = 0; i < far_zero_at_start.size(); ++i) far_zero = far_zero && far_zero_at_start.get(i) == 0;
    check(far_zero, ".farbss is zero");
    far_zero_at_start.set(4999, 0x5A);
    check_equal(far_zero_at_start.get(4999), 0x5A, "a far table keeps what is set");
}

void check_runtime() {
    char buffer[16];
    memcpy(buffer, "0123456789", 11);
    memmove(buffer + 2, buffer, 5);  // upward, overlapping
    check_text(buffer, "0101234789", "memmove to a higher address");
    memmove(buffer, buffer + 3, 6);  // downward, overlapping
    check_text(buffer, "1234784789", "memmove to a lower address");
    memset(buffer + 1, 'x', 3);
    check_text(buffer, "1xxx784789", "memset");
    check(memcmp("abc", "abd", 3) < 0 && memcmp("abd", "abc", 3) > 0 && memcmp("ab", "ab", 2) == 0,
          "memcmp orders as unsigned bytes");
    check(memcmp("\x80", "\x7f", 1) > 0, "memcmp compares bytes as unsigned");
    check_equal(static_cast<uint32_t>(strlen("")), 0, "strlen of an empty text");
    check_equal(static_cast<uint32_t>(strlen("seven c")), 7, "strlen");
    char formatted[32];
    format_text(formatted, sizeof formatted, "%04d|%s|%c|%u", -12, "ab", 'z', 4000000000u);
    check_text(formatted, "-012|ab|z|4000000000", "format_text in 16-bit code");
}

// 64-bit arithmetic: the compiler calls helpers for division, which we supply.
void check_division() {
    struct Case {
        uint64_t dividend, divisor, quotient, remainder;
    };
    static const Case cases[] = {
        {0, 1, 0, 0},
        {7, 7, 1, 0},
        {0xFFFFFFFFFFFFFFFFull, 3, 0x5555555555555555ull, 0},
        {0xFFFFFFFFFFFFFFFFull, 0x100000000ull, 0xFFFFFFFFull, 0xFFFFFFFFull},
        {0x123456789ABCDEF0ull, 0x0FEDCBA9ull, 0x12492492Eull, 0x048D1592ull},
        {5, 0x8000000000000000ull, 0, 5},
    };
    volatile int failures = 0;
    for (const Case& c : cases) {
        volatile uint64_t a = c.dividend, b = c.divisor;
        if (a / b != c.quotient || a % b != c.remainder) failures = failures + 1;
    }
    check_equal(static_cast<uint32_t>(failures), 0, "unsigned 64-bit division");
    volatile int64_t a = -1000000000007ll, b = 1000;
    check(a / b == -1000000000ll && a % b == -7, "signed 64-bit division truncates toward zero");
    volatile int64_t c = -9, d = -2;
    check(c / d == 4 && c % d == -1, "signed 64-bit division of two negatives");
}
