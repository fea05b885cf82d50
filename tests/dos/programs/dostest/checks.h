// DOSTEST's checks: each prints one line to standard output, "ok NAME" or
// "FAIL NAME: ...", and the run ends with a summary line and the count of failures as its
// exit code. tests/dos/dostest.sh reads both.
#pragma once

#include <cstdint>

void check(bool passed, const char* name);
void check_equal(uint32_t actual, uint32_t expected, const char* name);
void check_text(const char* actual, const char* expected, const char* name);
void say(const char* line);  // a line of information, not a check
int failed_checks();
void print_summary();

// The groups of checks, one file each.
void check_parameters(int argc, char** argv);
void check_start_up_state();
void check_runtime();
void check_division();
void check_files();
void check_directories_and_drives();
void check_file_time();
void check_far_buffer();
void check_text_memory();
void check_bios();
void check_environment();
void check_child_program();
void check_critical_errors();
void check_without_comspec();
