// The real INSTALL.EXE in DOSBox, started from C: (or from an empty floppy A:) and typed
// at by KEYFEED.COM, against the host build on the fake machine given the same key
// script: every recorded page (2000 cells, characters and attributes) and
// "MVCONSAV.$$$" must be the same.
//
// On the host, a page recorded before key number i is reproduced by running the same
// script up to key i and answering that wait with Esc: Esc leaves a menu or the form
// without drawing, and a message box with nothing more drawn either, so the page then
// holds exactly what it held while the program waited. (Inside a field edit of the form
// Esc ends the edit and the form draws again, so scripts record the form only between
// edits.) The host run is the program's own sequence (title screen, installation from a
// floppy, configuration) without the closing mode set, which blanks every page, and it
// stops after the stage that read that Esc.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "install/installation.h"
#include "platform/common/cp437.h"
#include "platform/platform.h"
#include "tests/support/dosbox_files.h"
#include "harness/keyfeed/key_script.h"
#include "tests/install/host/installer_test_support.h"

using namespace installer_test;
using dosbox_files::read_bytes;
using dosbox_files::TemporaryFolder;
using dosbox_files::write_bytes;
namespace fs = std::filesystem;

namespace {

const char FILE_NAME[] = "MVCONSAV.$$$";
constexpr size_t PAGE_BYTES = 4000;

// A file the game has used: saved games behind the two choices.
std::string played_file(uint8_t sound, uint8_t input) {
    std::string bytes{static_cast<char>(sound), static_cast<char>(input)};
    for (int i = 2; i < 254; ++i) bytes += static_cast<char>((i * 53 + 7) & 0xFF);
    return bytes;
}

// The script as the helper reads it: its keys, and for each DUMP the number of keys
// answered before it.
struct ScriptKeys {
    std::vector<uint16_t> keys;
    std::vector<size_t> dumps_before_key;
};

ScriptKeys read_script(const std::string& text) {
    auto script = std::make_unique<key_script::Script>();
    const uint16_t bad_line = key_script::parse(text.data(), static_cast<uint16_t>(text.size()), *script);
    EXPECT_EQ(bad_line, 0) << "line " << bad_line << " of the script";
    ScriptKeys result;
    for (uint16_t i = 0; i < script->command_count; ++i) {
        const key_script::Command& command = script->commands[i];
        if (command.operation == key_script::KEY) result.keys.push_back(command.key);
        if (command.operation == key_script::DUMP) result.dumps_before_key.push_back(result.keys.size());
    }
    return result;
}

// ---- Host side ---------------------------------------------------------------------------

// One run: the script, the drive the program starts from (C:, or A: where it first asks
// for the destination) and the configuration file lying there before.
struct ScreenCase {
    const char* script;  // in the scripts folder
    char start_drive;
    std::optional<std::string> file_before;
};
void PrintTo(const ScreenCase& c, std::ostream* out) { *out << c.script; }

std::string file_path_on(char drive) { return std::string(1, drive) + ":\\" + FILE_NAME; }


size_t keys_read() {
    const std::vector<std::string>& calls = fake::bios_calls();
    return static_cast<size_t>(std::count_if(calls.begin(), calls.end(),
                                             [](const std::string& call) { return call.rfind("read_key", 0) == 0; }));
}

// The program's own sequence (install_main) without the interrupt hooks and the closing
// mode set; it stops after the stage in which key number `last_key` (from 0) was read.
void run_on_host(const ScreenCase& c, const std::vector<uint16_t>& keys, size_t last_key = SIZE_MAX) {
    reset_installer();
    if (c.start_drive != 'C') {
        fake::add_drive(c.start_drive);
        platform::drive_select(static_cast<uint8_t>(c.start_drive - 'A'));
    }
    if (c.file_before) fake::put_file(file_path_on(c.start_drive), *c.file_before);
    push_key_list(keys);
    show_title_screen();
    if (platform::drive_current() < 2) {
        run_installation();
        if (keys_read() > last_key || skip_configuration != 0) return;
    }
    run_configuration();
}

std::string page_bytes(uint8_t page) {
    std::string bytes;
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column) {
            bytes += static_cast<char>(fake::cell_character(page, column, row));
            bytes += static_cast<char>(fake::cell_attribute(page, column, row));
        }
    return bytes;
}

// The page shown while the program waited for key number `key_index` (from 0).
std::string host_page_before_key(const ScreenCase& c, const std::vector<uint16_t>& keys, size_t key_index) {
    std::vector<uint16_t> keys_to_wait(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(key_index));
    keys_to_wait.push_back(ESC);
    keys_to_wait.push_back(SPACE);  // for the closing message, unless Esc was already its key
    run_on_host(c, keys_to_wait, key_index);

    size_t reads = 0;
    std::string shown = "0";
    for (const std::string& call : fake::bios_calls()) {
        if (call.rfind("select_page ", 0) == 0) shown = call.substr(12);
        if (call.rfind("read_key", 0) == 0 && reads++ == key_index) break;
    }
    EXPECT_GT(reads, key_index) << "the program ended before that key";
    return page_bytes(static_cast<uint8_t>(std::stoi(shown)));
}

// ---- DOS side ----------------------------------------------------------------------------

struct DosRun {
    std::vector<std::string> pages;  // PAGE01.BIN, PAGE02.BIN, ...
    std::optional<std::string> file;
    std::string console;
};

// The programs and the script lie on C:; a floppy start drive is an empty floppy A:. The
// pages are recorded on C: (scripts started from A: say so with DUMPDIR).
DosRun run_on_dos(const ScreenCase& c, const std::string& script_text) {
    TemporaryFolder drive_c, drive_a;
    fs::copy_file(INSTALL_EXE_PATH, drive_c.path() / "INSTALL.EXE");
    fs::copy_file(KEYFEED_COM_PATH, drive_c.path() / "KEYFEED.COM");
    write_bytes(drive_c.path() / "SCRIPT.KEY", script_text);
    const fs::path& start = c.start_drive == 'C' ? drive_c.path() : drive_a.path();
    if (c.file_before) write_bytes(start / FILE_NAME, *c.file_before);

    const fs::path console = drive_c.path() / "console.txt";
    std::string command = std::string("bash '") + DOSBOX_RUNNER + "' --mount c='" + drive_c.path().string() + "'";
    if (c.start_drive == 'A') command += " --floppy a='" + drive_a.path().string() + "' --cd 'A:\\'";
    command += " --timeout 60 --output '" + console.string() + "' 'C:\\KEYFEED C:\\SCRIPT.KEY' 'C:\\INSTALL'";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << command;

    DosRun run;
    run.console = read_bytes(console).value_or("");
    run.file = read_bytes(start / FILE_NAME);
    for (int n = 1;; ++n) {
        char name[24];
        std::snprintf(name, sizeof name, "PAGE%02d.BIN", n);
        std::optional<std::string> page = read_bytes(drive_c.path() / name);
        if (!page) break;
        run.pages.push_back(*page);
    }
    return run;
}

// The rows where two pages differ, as text and attributes, for the failure message.
std::string describe_difference(const std::string& dos, const std::string& host) {
    std::ostringstream out;
    for (int row = 0; row < 25; ++row) {
        const std::string dos_row = dos.substr(row * 160, 160), host_row = host.substr(row * 160, 160);
        if (dos_row == host_row) continue;
        auto text = [](const std::string& cells) {
            std::string bytes;
            for (size_t i = 0; i < cells.size(); i += 2) bytes += cells[i];
            return cp437::to_utf8(bytes);
        };
        auto attributes = [](const std::string& cells) {
            std::string hex;
            char two[3];
            for (size_t i = 1; i < cells.size(); i += 2) {
                std::snprintf(two, sizeof two, "%02X", static_cast<uint8_t>(cells[i]));
                hex += two;
            }
            return hex;
        };
        out << "row " << row << "\n  DOS  " << text(dos_row) << "\n  host " << text(host_row) << "\n  DOS  "
            << attributes(dos_row) << "\n  host " << attributes(host_row) << "\n";
    }
    return out.str();
}

// ---- The cases ---------------------------------------------------------------------------

const ScreenCase SCREEN_CASES[] = {
    {"defaults", 'C', std::nullopt},
    {"choose", 'C', std::nullopt},
    {"saved_games", 'C', played_file(2, 0)},
    {"sound_esc", 'C', std::nullopt},
    {"foreign", 'C', played_file(9, 7)},
    {"wrap", 'C', played_file(1, 0)},
    {"form", 'A', std::nullopt},
};

class DosScreens : public ::testing::TestWithParam<ScreenCase> {
protected:
    void SetUp() override {
        if (std::system("command -v dosbox > /dev/null 2>&1") != 0) GTEST_SKIP() << "dosbox is not installed";
        if (!fs::exists(INSTALL_EXE_PATH)) GTEST_SKIP() << INSTALL_EXE_PATH << " is not built";
        if (!fs::exists(KEYFEED_COM_PATH)) GTEST_SKIP() << KEYFEED_COM_PATH << " is not built";
    }
};

TEST_P(DosScreens, PagesAndFileAreTheHostBuilds) {
    const ScreenCase& c = GetParam();
    const std::optional<std::string> script_text =
        read_bytes(fs::path(KEY_SCRIPTS_DIR) / (std::string(c.script) + ".key"));
    ASSERT_TRUE(script_text) << "no script " << c.script;
    const ScriptKeys script = read_script(*script_text);

    const DosRun dos = run_on_dos(c, *script_text);
    EXPECT_NE(dos.console.find("KEYFEED:"), std::string::npos) << dos.console;
    ASSERT_EQ(dos.pages.size(), script.dumps_before_key.size()) << "console:\n" << dos.console;

    for (size_t n = 0; n < dos.pages.size(); ++n) {
        ASSERT_EQ(dos.pages[n].size(), PAGE_BYTES);
        const std::string host = host_page_before_key(c, script.keys, script.dumps_before_key[n]);
        EXPECT_TRUE(dos.pages[n] == host) << "page recorded before key " << script.dumps_before_key[n] + 1 << ":\n"
                                          << describe_difference(dos.pages[n], host);
    }

    run_on_host(c, script.keys);
    EXPECT_EQ(fake::keys_left(), 0u);
    EXPECT_EQ(dos.file, fake::file_bytes(file_path_on(c.start_drive)));
}

INSTANTIATE_TEST_SUITE_P(Scripts, DosScreens, ::testing::ValuesIn(SCREEN_CASES),
                         [](const auto& info) { return std::string(info.param.script); });

}  // namespace
