// The text pages and the keyboard through a real terminal: the probe program runs in a
// detached tmux session of 80 x 26 cells; the pane is read back as text and keys are sent
// the way a user's terminal sends them.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string output_of(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

class Terminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("tmux -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
        std::string pattern = (fs::temp_directory_path() / "morva-term-XXXXXX").string();
        root = mkdtemp(pattern.data());
        fs::create_directories(root / "disk1");
        fs::create_directories(root / "disk2");
        tmux = "tmux -L morva-probe-" + std::to_string(getpid()) + " -f /dev/null ";
    }
    void TearDown() override {
        if (root.empty()) return;
        std::system((tmux + "kill-server > /dev/null 2>&1").c_str());
        fs::remove_all(root);
    }
    void start() {
        std::string command = "MORVA_DRIVE_A=" + (root / "disk1").string() + ":" + (root / "disk2").string() +
                              " LANG=C.UTF-8 TERM=tmux-256color " + PROBE_PATH + " " + (root / "keys").string();
        ASSERT_EQ(std::system((tmux + "new-session -d -x 80 -y 26 " + quoted(command)).c_str()), 0);
    }
    static std::string quoted(const std::string& text) { return "'" + text + "'"; }
    std::string pane(bool with_colours = false) {
        return output_of(tmux + "capture-pane -p " + (with_colours ? "-e " : "") + "-t 0");
    }
    // Waits until the pane shows `text` (the program draws in its own time).
    bool wait_for(const std::string& text) {
        for (int i = 0; i < 100; ++i) {
            if (pane().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    void send(const std::string& keys) { std::system((tmux + "send-keys -t 0 " + keys).c_str()); }
    std::string keys_read() {
        std::ifstream in(root / "keys");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    fs::path root;
    std::string tmux;
};

TEST_F(Terminal, ThePageShowsInCodePage437AndKeysArriveAsBiosWords) {
    start();
    ASSERT_TRUE(wait_for("PROBE")) << pane();
    std::vector<std::string> lines = lines_of(pane());
    ASSERT_GE(lines.size(), 25u);
    EXPECT_EQ(lines[4], "    ╔══════════╗");
    EXPECT_EQ(lines[5], "    ║ PROBE ↑↓ ║");
    EXPECT_EQ(lines[24], "last row");
    EXPECT_EQ(pane().find("░"), std::string::npos) << "page 0 is not the one shown";
    std::string colours = pane(true);
    EXPECT_NE(colours.find("44m"), std::string::npos) << "a blue background is drawn";

    send("Up Down Enter a");
    send("-l ä");
    send("C-F4");  // changes the disk: swallowed, a note below the page
    ASSERT_TRUE(wait_for("A: disk 2 of 2")) << pane();
    send("Escape");
    for (int i = 0; i < 100 && keys_read().find("011B") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(keys_read(), "4800\n5000\n1C0D\n1E61\n0084\n011B\n");
}

}  // namespace
