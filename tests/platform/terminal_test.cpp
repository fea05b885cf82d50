// The text pages and the keyboard through a real terminal: the probe program runs in a
// detached tmux session; the pane is read back as text and keys are sent the way a user's
// terminal sends them. Then the probe's console text, once through a pseudo-terminal and
// once through a pipe.
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/screen_probe.h"
#include "tests/support/temporary_folder.h"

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

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct ProbeRun {
    std::string term = "tmux-256color";
    std::string lang = "C.UTF-8";
    int columns = 80, rows = 25;
    std::string colour_term;
    bool test_terminfo = false;  // types this machine may lack, made by tic: xterm-direct, xterm-16color
};

// A run in terminal type `term` and locale `lang`, the rest as ProbeRun has it.
ProbeRun terminal(const std::string& term, const std::string& lang = "C.UTF-8") {
    ProbeRun run;
    run.term = term;
    run.lang = lang;
    return run;
}

class Terminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("tmux -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
        folder.emplace("morva-term");
        root = folder->path();
        fs::create_directories(root / "disk1");
        fs::create_directories(root / "disk2");
    }
    void TearDown() override {
        if (root.empty()) return;
        stop();
        folder.reset();
    }
    void stop() {
        if (!tmux.empty()) std::system((tmux + "kill-server > /dev/null 2>&1").c_str());
        tmux.clear();
    }
    // The probe in a shell that outlives it, so that its last words and exit code stay.
    // A tmux server of its own for each run: one just ended may still hold its socket.
    void start(const ProbeRun& run) {
        stop();
        std::filesystem::remove(root / "keys");
        tmux = "tmux -L morva-probe-" + std::to_string(getpid()) + "-" + std::to_string(++runs) + " -f /dev/null ";
        std::string environment = "TERM=" + run.term + " LANG=" + run.lang + " LC_ALL= COLORTERM=" + run.colour_term +
                                  " MORVA_DRIVE_A=" + (root / "disk1").string() + ":" + (root / "disk2").string();
        if (run.test_terminfo) environment += " TERMINFO=" + make_test_terminfo();
        std::ofstream(root / "run.sh") << "env " << environment << " " << PROBE_PATH << " " << (root / "keys").string()
                                       << "\necho \"exit code $?\"\nsleep 60\n";
        std::string command = tmux + "new-session -d -x " + std::to_string(run.columns) + " -y " +
                              std::to_string(run.rows) + " 'bash " + (root / "run.sh").string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string make_test_terminfo() {
        fs::path source = root / "types.src", folder = root / "terminfo";
        if (fs::exists(folder)) return folder.string();
        std::ofstream(source)
            << "xterm-direct|xterm-256color with direct colour,\n"
               "\tRGB, colors#0x1000000, pairs#0x10000, ccc@, initc@, oc@,\n"
               "\tsetab=\\E[%?%p1%{8}%<%t4%p1%d%e48;2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;%p1%{255}%&%d%;m,\n"
               "\tsetaf=\\E[%?%p1%{8}%<%t3%p1%d%e38;2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;%p1%{255}%&%d%;m,\n"
               "\tuse=xterm-256color,\n"
               "xterm-16color|xterm with 16 colours,\n"
               "\tcolors#16, pairs#256,\n"
               "\tsetab=\\E[%?%p1%{8}%<%t%p1%{40}%+%e%p1%{92}%+%;%dm,\n"
               "\tsetaf=\\E[%?%p1%{8}%<%t%p1%{30}%+%e%p1%{82}%+%;%dm,\n"
               "\tuse=xterm,\n";
        fs::create_directories(folder);
        EXPECT_EQ(std::system(("tic -x -o " + folder.string() + " " + source.string()).c_str()), 0);
        return folder.string();
    }
    std::string pane(bool with_colours = false) {
        return output_of(tmux + "capture-pane -p " + (with_colours ? "-e " : "") + "-t 0");
    }
    std::string pane_joined() { return output_of(tmux + "capture-pane -p -J -t 0"); }  // wrapped lines joined
    // Waits until the pane shows `text` (the program draws in its own time).
    bool wait_for(const std::string& text, bool with_colours = false) {
        for (int i = 0; i < 100; ++i) {
            if (contains(pane(with_colours), text)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    void send(const std::string& keys) { std::system((tmux + "send-keys -t 0 " + keys).c_str()); }
    void resize(int columns, int rows) {
        std::system((tmux + "resize-window -t 0 -x " + std::to_string(columns) + " -y " + std::to_string(rows)).c_str());
    }
    std::string keys_read() {
        std::ifstream in(root / "keys");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool wait_for_key(const std::string& word) {
        for (int i = 0; i < 100; ++i) {
            if (contains(keys_read(), word)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    std::optional<TemporaryFolder> folder;
    fs::path root;
    std::string tmux;
    int runs = 0;
};

TEST_F(Terminal, ThePageShowsInCodePage437AndKeysArriveAsBiosWords) {
    start(ProbeRun{});
    ASSERT_TRUE(wait_for("PROBE")) << pane();
    std::vector<std::string> lines = lines_of(pane());
    ASSERT_GE(lines.size(), 25u);
    EXPECT_EQ(lines[4], "    ╔══════════╗");
    EXPECT_EQ(lines[5], "    ║ PROBE ↑↓ ║");
    EXPECT_EQ(lines[6], "     ░▒▓ √ ══►");
    EXPECT_EQ(pane().find("░░"), std::string::npos) << "page 0 is not the one shown";
    // The drive with two disks: the last row says what is in it and which keys change it.
    EXPECT_EQ(lines[24].substr(0, 8), "last row");
    EXPECT_TRUE(contains(lines[24], " A: disk 1 of 2. F4 or Ctrl-F4 changes disks.")) << lines[24];

    send("Up Down Enter a");
    send("-l ä");
    send("M-Enter M-BSpace");  // Esc with a byte: one key each, Alt-Enter without a word
    send("C-F4");              // changes the disk: swallowed, the note on the last row
    ASSERT_TRUE(wait_for("Disk changed: A: disk 2 of 2")) << pane();
    EXPECT_TRUE(contains(lines_of(pane())[24], "F4 or Ctrl-F4 changes disks.")) << pane();
    send("b F4");  // a key clears the note; F4 changes the disk as Ctrl-F4 does
    ASSERT_TRUE(wait_for("Disk changed: A: disk 1 of 2")) << pane();
    send("Escape");
    ASSERT_TRUE(wait_for_key("011B")) << keys_read();
    EXPECT_EQ(keys_read(), "4800\n5000\n1C0D\n1E61\n0084\n0E00\n3062\n011B\n");
}

// What each kind of terminal must show: the frame, the shade, the check mark and the arrow
// in glyphs the terminal can draw, and the menu focus (white on blue) apart from a plain
// line (light grey on blue) in colours that look like the VGA screen's.
struct Look {
    const char* what;
    ProbeRun run;
    std::vector<std::string> text;  // in the pane as text
    std::string focus, plain;       // in the focus line and the plain one, with their colours
};

std::string line_with(const std::string& text, const std::string& marker) {
    for (const std::string& line : lines_of(text))
        if (contains(line, marker)) return line;
    return "";
}

TEST_F(Terminal, EachTerminalShowsTheGlyphsAndColoursItCan) {
    const Look LOOKS[] = {
        {"256 colours: the nearest fixed colours (white 231, light grey 248, blue 19)",
         terminal("xterm-256color"),
         {"╔══════════╗", "║ PROBE ↑↓ ║", "░▒▓ √ ══►"},
         "\x1b[38;5;231m\x1b[48;5;19m focus", "\x1b[38;5;248m\x1b[48;5;19m plain"},
        {"24-bit colour asked for by COLORTERM: the VGA colours (blue a shade off palette colour 170)",
         {"xterm-256color", "C.UTF-8", 80, 25, "truecolor", true},
         {"╔══════════╗"},
         "\x1b[38;2;255;255;255m\x1b[48;2;1;1;170m focus", "\x1b[38;2;170;170;170m\x1b[48;2;1;1;170m plain"},
        {"16 colours: the terminal's palette, bright foregrounds in bold as well",
         {"xterm-16color", "C.UTF-8", 80, 25, "", true},
         {"╔══════════╗"},
         "\x1b[1m\x1b[97m\x1b[44m focus", "\x1b[37m\x1b[44m plain"},
        {"8 colours: bright ones in bold", terminal("xterm"), {"╔══════════╗"}, "\x1b[1m\x1b[37m\x1b[44m focus", "\x1b[37m\x1b[44m plain"},
        {"the C locale: line drawing and stand-ins",
         terminal("xterm", "C"),
         {"lqqqqqqqqqqk", "x PROBE ^v x", "aaa ` qq>"},
         "\x1b[1m\x1b[37m\x1b[44m focus", "\x1b[37m\x1b[44m plain"},
        {"a UTF-8 locale that is not installed: as the C locale",
         terminal("xterm-256color", "xx_YY.UTF-8"),
         {"lqqqqqqqqqqk", "x PROBE ^v x"},
         "\x1b[38;5;231m\x1b[48;5;19m focus", "\x1b[38;5;248m\x1b[48;5;19m plain"},
        {"screen", terminal("screen"), {"╔══════════╗", "║ PROBE ↑↓ ║"}, "\x1b[1m\x1b[44m focus", "\x1b[44m plain"},
        {"the Linux console", terminal("linux"), {"║ PROBE ↑↓ ║"}, "\x1b[1m\x1b[37m\x1b[44m focus", "\x1b[37m\x1b[44m plain"},
    };
    for (const Look& look : LOOKS) {
        SCOPED_TRACE(look.what);
        start(look.run);
        ASSERT_TRUE(wait_for("PROBE")) << pane();
        std::string text = pane(), colours = pane(true);
        for (const std::string& part : look.text) EXPECT_TRUE(contains(text, part)) << part << "\n" << text;
        // tmux leaves out what the cell before has set already, so the lines are compared
        // from the colour change before them.
        EXPECT_TRUE(contains(line_with(colours, " focus"), look.focus)) << colours;
        std::string plain = line_with(colours, " plain");
        EXPECT_TRUE(contains(plain, look.plain)) << colours;
        EXPECT_FALSE(contains(plain, "\x1b[1m")) << "the plain line is not bold";
        // Line drawing shows in tmux as the shift to G1 before the letters of the set.
        bool line_drawing = look.run.lang != "C.UTF-8";
        EXPECT_EQ(contains(colours, "\x0elqqqqqqqqqqk"), line_drawing) << colours;
        send("Escape");
        EXPECT_TRUE(wait_for("exit code 0")) << pane();
        // The page does not stay behind: the terminal is left blank, alternate screen or not.
        EXPECT_FALSE(contains(pane(), "PROBE")) << pane();
        stop();
    }
}

// A terminal that cannot place the cursor or show colours is refused before a key is read.
TEST_F(Terminal, ATerminalWithoutCursorOrColoursIsRefused) {
    const struct {
        const char* term;
        const char* says;
    } CASES[] = {
        {"dumb", "TERM=dumb cannot place the cursor or show colours"},
        {"vt100", "TERM=vt100 cannot show colours."},
        {"no-such-terminal", "TERM=no-such-terminal cannot place the cursor or show colours, or is not known here."},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.term);
        ProbeRun run;
        run.term = c.term;
        start(run);
        ASSERT_TRUE(wait_for("exit code 1")) << pane();
        std::string joined = pane_joined();
        EXPECT_TRUE(contains(joined, std::string("This program draws its screens in a terminal: ") + c.says)) << joined;
        EXPECT_EQ(keys_read(), "");
        stop();
    }
    // Not a terminal at all: standard input and output are a file and a pipe.
    std::string said = output_of("TERM=xterm " + std::string(PROBE_PATH) + " " + (root / "keys").string() +
                                 " < /dev/null 2>&1; echo \"exit code $?\"");
    EXPECT_EQ(said, "This program draws its screens in a terminal: standard input and output are not a terminal.\n"
                    "exit code 1\n");
    EXPECT_EQ(keys_read(), "");
}

// Smaller than 80 x 25: a notice with both sizes, no key acts until the terminal is
// large enough, then the page is drawn as it stands.
TEST_F(Terminal, ASmallTerminalShowsTheSizeNeededUntilItGrows) {
    ProbeRun run;
    run.columns = 40;
    run.rows = 10;
    start(run);
    ASSERT_TRUE(wait_for("The terminal is too small: 40 x 10.")) << pane();
    EXPECT_TRUE(contains(pane(), "This program needs 80 x 25.")) << pane();
    EXPECT_TRUE(contains(pane(), "or press Ctrl-C to end.")) << pane();
    send("a Escape C-F4");
    resize(80, 24);
    ASSERT_TRUE(wait_for("The terminal is too small: 80 x 24.")) << pane();
    send("b Escape");
    resize(80, 25);
    ASSERT_TRUE(wait_for("║ PROBE ↑↓ ║")) << pane();
    EXPECT_TRUE(contains(pane(), "A: disk 1 of 2.")) << "Ctrl-F4 at the notice changed no disk\n" << pane();
    send("c Escape");
    ASSERT_TRUE(wait_for("exit code 0")) << pane();
    EXPECT_EQ(keys_read(), "2E63\n011B\n");
}

// What the probe's console mode writes to a pseudo-terminal in the locale `lang`.
std::string console_text_on_a_terminal(const char* lang) {
    int terminal = -1;
    pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child < 0) return "forkpty failed";
    if (child == 0) {
        setenv("LANG", lang, 1);
        unsetenv("LC_ALL");
        unsetenv("LC_CTYPE");
        execl(PROBE_PATH, PROBE_PATH, "--console", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string seen;
    char buffer[256];
    ssize_t n;
    while ((n = read(terminal, buffer, sizeof buffer)) > 0) seen.append(buffer, static_cast<size_t>(n));
    close(terminal);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) seen += "[the probe failed]";
    return seen;
}

// Control bytes and code-page bytes reach a terminal as their glyphs, in UTF-8 or as plain
// stand-ins; a pipe gets the bytes as written. (The terminal's line discipline turns each
// LF into CR LF.)
TEST(ConsoleText, ATerminalSeesGlyphsAPipeTheBytes) {
    EXPECT_EQ(console_text_on_a_terminal("C.UTF-8"), "name←[2J←[31mred\r\r\n\a\b\tX☺⌂ä╔═\r\n");
    EXPECT_EQ(console_text_on_a_terminal("C"), "name<[2J<[31mred\r\r\n\a\b\tX*^a+-\r\n");
    EXPECT_EQ(output_of(std::string(PROBE_PATH) + " --console"), CONSOLE_BYTES);
}

}  // namespace
