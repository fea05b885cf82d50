// What the start-up needs from each DOS program, and what it records for the platform.
//
// Every program (UNSPOOL.EXE, INSTALL.EXE, the test programs) has one small entry file
// that names the program and forwards to its main function; the start-up (startup.S,
// start.cpp) is shared.
#pragma once

#include <cstdint>

namespace platform::dos {

extern const char program_name[];                 // argv[0], e.g. "UNSPOOL"
int program_main(int argc, char** argv);          // its result becomes the exit code

}  // namespace platform::dos

// Recorded by startup.S before any C++ code runs.
extern "C" uint16_t dos_psp_segment;          // our program segment prefix
extern "C" uint16_t dos_environment_segment;  // PSP:2Ch, the NAME=value strings
