// One set of handlers for the signals that end a program, and one exit handler: each runs
// the registered steps once, in their fixed order, then lets the program end as it would
// have. See stopping.h.
#include "platform/host/stopping.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace host::stopping {
namespace {

// Every signal whose default action ends the program and that a program may catch, but
// SIGXFSZ, which the drives ignore (a file over its size limit is a full disk there). The
// crash signals come from the program's own fault as well as from outside.
constexpr int FROM_OUTSIDE[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM,
                                SIGTERM, SIGXCPU,   SIGVTALRM, SIGPROF, SIGIO, SIGPWR,  SIGSTKFLT};
constexpr int CRASHES[] = {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};

template <typename Visit>
void for_each_ending_signal(Visit visit) {
    for (int s : FROM_OUTSIDE) visit(s);
    for (int s : CRASHES) visit(s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) visit(s);  // real-time signals end a program too
}

std::array<std::atomic<Action>, static_cast<size_t>(Step::count)> steps{};
std::atomic<bool> under_way{false};
// The steps belong to the process that registered them: a forked child that exits (a
// test's, or one that could not start its program) must not undo its parent's work.
std::atomic<pid_t> owner{0};

void run_steps(Way way) {
    if (owner.load() != getpid() || under_way.exchange(true)) return;
    for (std::atomic<Action>& step : steps)
        if (Action action = step.load()) action(way);
}

void at_exit() { run_steps(Way::exiting); }

// The steps, then the signal's own action: it is left pending, and taken as the handler
// returns (a fault meets its instruction again).
void on_ending_signal(int signal_number) {
    const int saved = errno;
    run_steps(Way::signalled);
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal_number, &default_action, nullptr);
    raise(signal_number);
    errno = saved;
}

// Once in each process: a forked child keeps the exit handler, but may have been given
// other signal actions since (a shell starting a job resets them).
void set_up_handlers() {
    static pid_t set_up_in = 0;
    if (set_up_in == getpid()) return;
    if (set_up_in == 0) std::atexit(at_exit);
    set_up_in = getpid();
    struct sigaction mine {};
    mine.sa_handler = on_ending_signal;
    sigemptyset(&mine.sa_mask);
    for_each_ending_signal([&](int s) { sigaddset(&mine.sa_mask, s); });  // one at a time: the steps run once
    for_each_ending_signal([&](int s) {
        struct sigaction before {};
        if (sigaction(s, nullptr, &before) != 0) return;
        if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_IGN) return;  // stays ignored
        sigaction(s, &mine, nullptr);
    });
}

}  // namespace

void on_stop(Step step, Action action) {
    set_up_handlers();
    if (owner.load() != getpid()) {  // a forked child: what it inherited is its parent's
        owner.store(getpid());
        under_way.store(false);
        for (std::atomic<Action>& inherited : steps) inherited.store(nullptr);
    }
    steps[static_cast<size_t>(step)].store(action);
}

void ignore_ending_signals() {
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    sigemptyset(&ignored.sa_mask);
    for (int s : FROM_OUTSIDE) sigaction(s, &ignored, nullptr);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaction(s, &ignored, nullptr);
}

}  // namespace host::stopping
