// mkdist's progress line: on a terminal, pack and split end with one line on standard
// error that counts what is done and the bytes in and out; anywhere else they print
// nothing beyond their report.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tool_test_support.h"

namespace tools_test {
namespace {
namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Runs mkdist in `dir` with standard error on a pseudo-terminal and standard output to
// /dev/null; gives back what the terminal received.
std::string on_terminal(const fs::path& dir, const std::vector<std::string>& arguments) {
    int terminal = -1, far_end = -1;
    if (::openpty(&terminal, &far_end, nullptr, nullptr, nullptr) != 0) return "(no pseudo-terminal)";
    std::vector<std::string> words = arguments;
    words.insert(words.begin(), mkdist_program().string());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(terminal);
        int nowhere = ::open("/dev/null", O_WRONLY);
        ::dup2(nowhere, 1);
        ::dup2(far_end, 2);
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(far_end);
    std::string received;
    char chunk[1024];
    for (ssize_t got; (got = ::read(terminal, chunk, sizeof chunk)) > 0;) received.append(chunk, static_cast<size_t>(got));
    ::close(terminal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return received;
}

TEST(ProgressLine, PackAndSplitShowOneLineOnATerminalOnly) {
    TempDir dir;
    write_bytes(dir.path() / "A.TXT", english_text(40000, 1));
    write_bytes(dir.path() / "B.BIN", random_bytes(3000, 2));
    write_bytes(dir.path() / "C.TXT", english_text(500, 3));
    const std::vector<std::string> pack = {"pack", "GAME.ZIP", "A.TXT", "B.BIN", "C.TXT"};

    const std::string shown = on_terminal(dir.path(), pack);
    EXPECT_TRUE(contains(shown, "3/3 files, ")) << shown;
    EXPECT_TRUE(contains(shown, "43.5 KB in, ")) << shown;
    EXPECT_TRUE(contains(shown, " out (")) << shown;
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown.substr(shown.size() - 2), "\r\n") << shown;  // ended, so the shell prompt has a line of its own
    EXPECT_EQ(shown.find('\n'), shown.size() - 1) << shown;     // one line, however often redrawn

    const std::string split = on_terminal(dir.path(), {"split", "--disk", "5000", "GAME.ZIP", "disks"});
    EXPECT_TRUE(contains(split, "3/3 disks, ")) << split;
    EXPECT_TRUE(fs::exists(dir.path() / "disks" / "disk3"));

    // Not a terminal: only the report, no progress line.
    ProgramRun piped = run_program(dir.path(), [&] {
        std::vector<std::string> words = pack;
        words.insert(words.begin(), mkdist_program().string());
        return words;
    }());
    ASSERT_EQ(piped.exit_code, 0) << piped.output;
    EXPECT_FALSE(contains(piped.output, "files, ")) << piped.output;
    EXPECT_FALSE(contains(piped.output, "\r")) << piped.output;
}

}  // namespace
}  // namespace tools_test
