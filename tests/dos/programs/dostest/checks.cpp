#include "checks.h"

#include "platform/platform.h"
#include "platform/runtime.h"

namespace {

int checks_run = 0;
int checks_failed = 0;

void write_line(const char* text) {
    platform::file_write(platform::HANDLE_STDOUT, text, static_cast<uint16_t>(strlen(text)));
    platform::file_write(platform::HANDLE_STDOUT, "\r\n", 2);
}

void record(bool passed, const char* name, const char* detail) {
    ++checks_run;
    char line[240];
    if (passed) {
        format_text(line, sizeof line, "ok %s", name);
    } else {
        ++checks_failed;
        format_text(line, sizeof line, "FAIL %s%s", name, detail);
    }
    write_line(line);
}

}  // namespace

void check(bool passed, const char* name) { record(passed, name, ""); }

void check_equal(uint32_t actual, uint32_t expected, const char* name) {
    char detail[80];
    format_text(detail, sizeof detail, ": got %u, expected %u", static_cast<unsigned>(actual),
                static_cast<unsigned>(expected));
    record(actual == expected, name, detail);
}

void check_text(const char* actual, const char* expected, const char* name) {
    char detail[200];
    format_text(detail, sizeof detail, ": got \"%s\", expected \"%s\"", actual, expected);
    size_t n = strlen(expected);
    record(strlen(actual) == n && memcmp(actual, expected, n) == 0, name, detail);
}

void say(const char* line) { write_line(line); }

int failed_checks() { return checks_failed; }

void print_summary() {
    char line[80];
    if (checks_failed == 0)
        format_text(line, sizeof line, "DOSTEST: all %d checks passed", checks_run);
    else
        format_text(line, sizeof line, "DOSTEST: %d of %d checks failed", checks_failed, checks_run);
    write_line(line);
}
