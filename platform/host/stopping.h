// The one owner of "the program is stopping" on Linux. Whatever must be undone before a
// program is gone (a half-joined file, the terminal, the folder a floppy image was read
// into) registers here, and nothing else of the platform installs a signal handler.
//
// The steps run once, in the order of `Step`, when the program exits (exit or a return
// from main) or when a signal whose default action ends a program arrives: Ctrl-C, kill,
// a closed terminal, a closed pipe, a time limit, a crash. After them the signal ends the
// program as it would have without the handler. A signal that was ignored when the steps
// were first registered (nohup, a parent that ignores SIGPIPE) stays ignored.
//
// A step may run inside a signal handler: it must call only async-signal-safe functions
// (no allocation, no stdio, no curses), and should be quick. Host-only.
#pragma once

#include <cstdint>

namespace host::stopping {

enum class Step : uint8_t {
    unfinished_file,  // a file that is no use unless finished goes first
    terminal,         // the terminal as the user had it
    floppy_copies,    // the folder floppy images were read into
    count,
};

// How the program is stopping: by exit, where a step may take its time, or by a signal.
enum class Way : uint8_t { exiting, signalled };

using Action = void (*)(Way way);

// Registers `action` for `step` (the first registration sets up the handlers); nullptr
// takes it away again.
void on_stop(Step step, Action action);

// For a helper process that must outlive the program (it clears up after it): every
// signal that could end it from outside is ignored from here on. A crash still ends it.
void ignore_ending_signals();

}  // namespace host::stopping
