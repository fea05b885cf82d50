// How a program on the Linux platform ends, and what it leaves behind. Each row runs a
// child in a terminal of its own (a pseudo-terminal, with a small job-control shell that
// starts it in the foreground) with the screen up, a floppy image read and a half-made
// file named to go; the child is ended one way, and afterwards the terminal must have its
// modes back, and the half-made file and the folder the image was read into must be gone.
#include <pty.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/host/host_platform.h"
#include "platform/platform.h"
#include "tests/support/temporary_folder.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

constexpr const char* CLEANER_NAME = "morva-cleanup";  // the process that removes the image's copy

enum class By : uint8_t {
    keys,              // typed at the terminal
    signal,            // sent by the shell
    stop_then_signal,  // stopped with Ctrl-Z, then sent SIGTERM and SIGCONT, as a shell's kill %1 does
};

struct Ending {
    const char* how;
    By by;
    const char* keys;  // typed once the program waits for a key
    int signal;        // what the shell sends
    int ends_by;       // the signal the program must end by; 0: exit code 0
    bool cleaner_too;  // the shell sends its signal to the image's cleaner as well
};

// What the shell tells the test once the program has ended (or not).
struct Report {
    int status;
    bool ended;
    bool modes_back;  // the terminal's modes are the ones it had before the program
};

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag;
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The cleaner of this row's program, found by its name: the test takes in the orphans of
// its children (a subreaper), so the cleaner's parent is the test, or 0.
pid_t cleaner_of(pid_t test) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        if (read_text(entry.path() / "comm") != std::string(CLEANER_NAME) + "\n") continue;
        if (read_text(entry.path() / "status").find("\nPPid:\t" + std::to_string(test) + "\n") != std::string::npos)
            return std::stoi(pid);
    }
    return 0;
}

// The program: in the foreground of the terminal, the image read, the half-made file
// named, the screen up; then it waits for keys (q: exit, a: a crash).
[[noreturn]] void be_the_program(int ready) {
    setpgid(0, 0);
    // As a shell starts a job: whatever the test was started with, the signals act as
    // they do by default.
    for (int s : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGHUP, SIGTERM, SIGPIPE, SIGUSR1}) signal(s, SIG_DFL);
    sigset_t terminal_output;
    sigemptyset(&terminal_output);
    sigaddset(&terminal_output, SIGTTOU);
    sigprocmask(SIG_BLOCK, &terminal_output, nullptr);
    tcsetpgrp(STDIN_FILENO, getpgrp());
    sigprocmask(SIG_UNBLOCK, &terminal_output, nullptr);
    if (!host::load_drive_map().empty()) _exit(3);
    Result half = file_create("C:\\HALF.ZIP");
    if (!half.ok() || file_write(half.value, "half", 4).value != 4) _exit(4);
    remove_if_stopped("C:\\HALF.ZIP");
    bios_set_video_mode(3);
    text_fill(0, 'X', 0x1F, TEXT_CELLS);
    if (::write(ready, "r", 1) != 1) _exit(5);
    while (true) {
        uint16_t key = bios_read_key();
        if ((key & 0xFF) == 'q') program_exit(0);
        if ((key & 0xFF) == 'a') std::abort();
    }
}

// A session leader with the terminal, as a login shell is: starts the program as a job
// of its own in the foreground, ends it as the row says, and reports.
[[noreturn]] void be_the_shell(const Ending& ending, int to_test) {
    signal(SIGTTOU, SIG_IGN);  // it takes the terminal back from the background
    termios before{};
    tcgetattr(STDIN_FILENO, &before);
    int ready[2];
    if (pipe(ready) != 0) _exit(2);
    pid_t program = fork();
    if (program == 0) {
        close(ready[0]);
        be_the_program(ready[1]);
    }
    setpgid(program, program);
    close(ready[1]);
    char byte = 0;
    Report report{0, false, false};
    if (::read(ready[0], &byte, 1) == 1 && ::write(to_test, "r", 1) == 1) {
        if (ending.by == By::signal) {
            if (pid_t cleaner = ending.cleaner_too ? cleaner_of(getppid()) : 0; cleaner > 0) kill(cleaner, ending.signal);
            else if (ending.cleaner_too) _exit(6);
            kill(program, ending.signal);
        }
        for (int wait = 0; wait < 1000 && !report.ended; ++wait) {
            int status = 0;
            pid_t got = waitpid(program, &status, WNOHANG | WUNTRACED);
            if (got == program && WIFSTOPPED(status)) {
                if (::write(to_test, "s", 1) != 1) _exit(2);
                tcsetpgrp(STDIN_FILENO, getpgrp());
                kill(program, SIGTERM);
                kill(program, SIGCONT);
            } else if (got == program) {
                report = Report{status, true, false};
            } else {
                usleep(10000);
            }
        }
    }
    if (!report.ended) { std::ofstream("/tmp/wt21-dbg.txt") << read_text("/proc/" + std::to_string(program) + "/status") << read_text("/proc/" + std::to_string(program) + "/stack") << read_text("/proc/" + std::to_string(program) + "/wchan"); }
    if (!report.ended) kill(program, SIGKILL);
    termios after{};
    tcgetattr(STDIN_FILENO, &after);
    report.modes_back = same_modes(before, after);
    if (::write(to_test, &report, sizeof report) != sizeof report) _exit(2);
    _exit(0);
}

class Stopping : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v mformat > /dev/null && command -v mcopy > /dev/null") != 0)
            GTEST_SKIP() << "no mtools";
        folder.emplace("morva-stopping");
        root = folder->path();
        fs::create_directories(root / "tmp");
        fs::create_directories(root / "c");
        image = root / "disk1.img";
        std::ofstream(root / "MVARC.ZIP") << "volume one";
        ASSERT_EQ(std::system(("mformat -C -f 1440 -i '" + image.string() + "' :: && mcopy -i '" + image.string() +
                               "' '" + (root / "MVARC.ZIP").string() + "' ::/MVARC.ZIP")
                                  .c_str()),
                  0);
        for (const char* name : {"TMPDIR", "TERM", "MORVA_DRIVE_A", "MORVA_DRIVE_C", "MORVA_CURRENT_DRIVE"}) {
            const char* value = getenv(name);
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("TMPDIR", (root / "tmp").c_str(), 1);
        setenv("TERM", "xterm", 1);
        setenv("MORVA_DRIVE_A", image.c_str(), 1);
        setenv("MORVA_DRIVE_C", (root / "c").c_str(), 1);
        setenv("MORVA_CURRENT_DRIVE", "C", 1);
        prctl(PR_SET_CHILD_SUBREAPER, 1);
    }
    void TearDown() override {
        prctl(PR_SET_CHILD_SUBREAPER, 0);
        while (waitpid(-1, nullptr, WNOHANG) > 0) {  // cleaners that have done their work
        }
        for (const auto& [name, value] : saved)
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        folder.reset();
    }

    // Runs the row in a terminal of 80 x 25 and gives the shell's report.
    Report run(const Ending& ending) {
        int to_test[2];
        EXPECT_EQ(pipe(to_test), 0);
        winsize size{25, 80, 0, 0};
        int terminal = -1;
        pid_t shell = forkpty(&terminal, nullptr, nullptr, &size);
        if (shell == 0) {
            close(to_test[0]);
            be_the_shell(ending, to_test[1]);
        }
        close(to_test[1]);
        Report report{0, false, false};
        // The shell says "r" when the program is ready, "s" when it has seen it stop, then
        // its report.
        const size_t words = ending.by == By::stop_then_signal ? 2 : 1;
        std::string got, screen;
        int typed_at = -1;
        for (int round = 0; round < 2000 && got.size() < words + sizeof report; ++round) {
            pollfd fds[2] = {{terminal, POLLIN, 0}, {to_test[0], POLLIN, 0}};
            poll(fds, 2, 10);
            char buffer[4096];
            if (fds[0].revents & POLLIN) {
                ssize_t n = ::read(terminal, buffer, sizeof buffer);
                if (n > 0) screen.append(buffer, static_cast<size_t>(n));
            }
            if (fds[1].revents & (POLLIN | POLLHUP)) {
                ssize_t n = ::read(to_test[0], buffer, sizeof buffer);
                if (n <= 0) break;
                got.append(buffer, static_cast<size_t>(n));
            }
            // Keys are typed once the page is on the screen, as a user would. Curses lets
            // Ctrl-Z pass while it draws: the user presses it again.
            const bool again = ending.by == By::stop_then_signal && got.size() == 1 && round - typed_at >= 30;
            if ((typed_at < 0 || again) && !got.empty() && ending.keys != nullptr &&
                screen.find(std::string(80, 'X')) != std::string::npos) {
                typed_at = round;
                EXPECT_GT(::write(terminal, ending.keys, std::char_traits<char>::length(ending.keys)), 0);
            }
        }
        if (got.size() == words + sizeof report) std::memcpy(&report, got.data() + words, sizeof report);
        EXPECT_EQ(got.substr(0, words), words == 1 ? "r" : "rs") << "the program never got ready, or never stopped";
        last_screen = screen;
        char buffer[4096];
        while (::read(terminal, buffer, sizeof buffer) > 0) {
        }
        close(terminal);
        close(to_test[0]);
        waitpid(shell, nullptr, 0);
        return report;
    }

    bool copies_gone() {
        for (int wait = 0; wait < 500; ++wait) {
            if (fs::is_empty(root / "tmp")) return true;
            usleep(10000);  // the cleaner removes them once the program has gone
        }
        return false;
    }

    std::optional<TemporaryFolder> folder;
    fs::path root, image;
    std::string last_screen;  // what the terminal showed, for a failure's message
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(Stopping, HoweverTheProgramEndsTheTerminalIsGivenBackAndNothingIsLeftBehind) {
    const Ending endings[] = {
        {"it exits", By::keys, "q", 0, 0, false},
        {"Ctrl-C", By::keys, "\x03", 0, SIGINT, false},
        {"SIGTERM to it and to the cleaner", By::signal, nullptr, SIGTERM, SIGTERM, true},
        {"the terminal hung up", By::signal, nullptr, SIGHUP, SIGHUP, false},
        {"a signal no one names", By::signal, nullptr, SIGUSR1, SIGUSR1, false},
        {"stopped with Ctrl-Z, then SIGTERM in the background", By::stop_then_signal, "\x1a", 0, SIGTERM, false},
        {"a crash", By::keys, "a", 0, SIGABRT, false},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.how);
        Report report = run(ending);
        ASSERT_TRUE(report.ended) << "the program did not end:\n" << last_screen;
        if (ending.ends_by == 0) {
            EXPECT_TRUE(WIFEXITED(report.status) && WEXITSTATUS(report.status) == 0) << report.status << last_screen;
        } else {
            EXPECT_TRUE(WIFSIGNALED(report.status)) << report.status << "\n" << last_screen;
            EXPECT_EQ(WTERMSIG(report.status), ending.ends_by);
        }
        EXPECT_TRUE(report.modes_back) << "the terminal keeps the program's modes";
        EXPECT_FALSE(fs::exists(root / "c" / "HALF.ZIP")) << "the half-made file stays";
        EXPECT_TRUE(copies_gone()) << "the image's copy stays in " << (root / "tmp");
    }
}

}  // namespace
