// The real INSTALL.EXE and UNSPOOL.EXE under DOSBox, installing the demo game from its
// floppies in A: onto C:\MORVA as a player would, typed at by the resident helper
// KEYFEED.COM. Each disk of the set is a folder on the floppy drive; the helper moves the
// next volume into the drive's root at the disk prompt, which stands for the disk change.
// VECTORS.COM, run before and after, shows whether the installer gave its interrupts back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/dosbox_files.h"
#include "tests/support/game_files.h"

namespace fs = std::filesystem;
using dosbox_files::read_bytes;

namespace {

constexpr size_t PAGE_BYTES = 4000;

// The run's folders, kept with MORVA_KEEP_DOSBOX_FILES set.
struct TemporaryFolder : DosboxFolder {
    TemporaryFolder() : DosboxFolder("morva-dos-install") {}
};

// A dumped page as 25 lines of code-page bytes, and one cell's attribute.
struct Page {
    std::string bytes;
    std::string row(int r) const {
        std::string text;
        for (int c = 0; c < 80; ++c) text += bytes[static_cast<size_t>((r * 80 + c) * 2)];
        return text;
    }
    uint8_t attribute(int column, int r) const { return static_cast<uint8_t>(bytes[static_cast<size_t>((r * 80 + column) * 2 + 1)]); }
    bool shows(const std::string& text) const {
        for (int r = 0; r < 25; ++r)
            if (row(r).find(text) != std::string::npos) return true;
        return false;
    }
};

struct DosRun {
    int status = -1;
    int install_errorlevel = -1;  // 0, 1, or 2 for 2 and more
    std::string console;
    std::vector<Page> pages;  // PAGE01.BIN, PAGE02.BIN, ...
    fs::path drive_c;
    fs::path floppy;
};

// The keys of an installation from the three disks, with one page dumped: the closing
// message on the progress page.
constexpr char THREE_DISKS_TO_THE_CLOSING_MESSAGE[] =
    "DUMPDIR C:\\DUMPS\r\n"
    "ENTER\r\n"  // the destination form
    "MOVE A:\\DISK2\\MVAR0001.ZIP A:\\MVAR0001.ZIP\r\n"
    "ENTER\r\n"
    "MOVE A:\\DISK3\\MVAR0002.ZIP A:\\MVAR0002.ZIP\r\n"
    "ENTER\r\n"
    "DUMP\r\n"   // 01: the closing message
    "ENTER\r\n";

constexpr char ERRORLEVEL_LINE[] = "INSTALL ended with error level ";

// Lays the demo disks out on one floppy folder: disk 1 at its root, disk k in DISKk\ (or,
// with `one_folder`, every disk's files at its root), and runs VECTORS, KEYFEED with the
// script, INSTALL from A:\, and VECTORS again. The floppy folder is work/a, or
// `floppy_folder` when given.
DosRun run_installation(const fs::path& work, const fs::path& disks, const std::string& script,
                        const std::vector<std::string>& runner_options, const fs::path& floppy_folder = {},
                        bool one_folder = false) {
    DosRun run;
    run.drive_c = work / "c";
    run.floppy = floppy_folder.empty() ? work / "a" : floppy_folder;
    fs::create_directories(run.drive_c / "DUMPS");
    fs::create_directories(run.floppy);
    for (int disk = 1; fs::exists(disks / ("disk" + std::to_string(disk))); ++disk) {
        fs::path target = disk == 1 || one_folder ? run.floppy : run.floppy / ("DISK" + std::to_string(disk));
        fs::create_directories(target);
        for (const auto& entry : fs::directory_iterator(disks / ("disk" + std::to_string(disk))))
            fs::copy_file(entry.path(), target / entry.path().filename());
    }
    fs::copy_file(KEYFEED_COM_PATH, run.drive_c / "KEYFEED.COM");
    fs::copy_file(VECTORS_COM_PATH, run.drive_c / "VECTORS.COM");
    std::ofstream(run.drive_c / "SCRIPT.KEY", std::ios::binary) << script;

    fs::path console = work / "console.txt";
    std::string command = std::string(DOSBOX_RUNNER) + " --mount c='" + run.drive_c.string() + "' --floppy a='" +
                          run.floppy.string() + "' --cd 'A:\\' --timeout 240 --output '" + console.string() + "'";
    for (const std::string& option : runner_options) command += " " + option;
    command += " 'C:\\VECTORS' 'C:\\KEYFEED C:\\SCRIPT.KEY' 'INSTALL'";
    for (int level = 1; level <= 2; ++level)
        command += " 'IF ERRORLEVEL " + std::to_string(level) + " ECHO " + ERRORLEVEL_LINE + std::to_string(level) + "'";
    command += " 'C:\\VECTORS'";
    run.status = std::system(command.c_str());
    run.console = read_bytes(console).value_or("");
    run.install_errorlevel = 0;
    while (run.install_errorlevel < 2 &&
           run.console.find(ERRORLEVEL_LINE + std::to_string(run.install_errorlevel + 1)) != std::string::npos)
        ++run.install_errorlevel;
    for (int n = 1;; ++n) {
        char name[24];
        std::snprintf(name, sizeof name, "PAGE%02d.BIN", n);
        std::optional<std::string> page = read_bytes(run.drive_c / "DUMPS" / name);
        if (!page) break;
        EXPECT_EQ(page->size(), PAGE_BYTES) << name;
        run.pages.push_back(Page{*page});
    }
    return run;
}

// The console holds the two VECTORS listings, from before and after the installation:
// they must agree.
void expect_vectors_given_back(const std::string& console) {
    std::vector<std::string> vector_lines;
    std::istringstream lines(console);
    for (std::string line; std::getline(lines, line);) {
        // The installer's bell goes through DOS function 02h to the redirected console, in
        // front of the listing that follows it.
        line.erase(0, line.find_first_not_of('\a'));
        if (line.rfind("21 ", 0) == 0 || line.rfind("24 ", 0) == 0) vector_lines.push_back(line);
    }
    ASSERT_EQ(vector_lines.size(), 4u) << console;
    size_t last = vector_lines.size() - 2;
    EXPECT_EQ(vector_lines[last], vector_lines[0]) << "interrupt 21h";
    EXPECT_EQ(vector_lines[last + 1], vector_lines[1]) << "interrupt 24h";
    EXPECT_EQ(vector_lines[0].rfind("21 ", 0), 0u);
    EXPECT_EQ(vector_lines[last].rfind("21 ", 0), 0u);
}

class DosInstallation : public testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v dosbox > /dev/null 2>&1") != 0) GTEST_SKIP() << "dosbox is not installed";
        for (const char* file : {DOS_PROGRAMS_DIR "/INSTALL.EXE", DOS_PROGRAMS_DIR "/UNSPOOL.EXE", KEYFEED_COM_PATH,
                                 VECTORS_COM_PATH, MKDIST_PATH})
            if (!fs::exists(file)) GTEST_SKIP() << file << " is not built";
        // The demo disks of these very DOS programs.
        std::string command = std::string(MKDIST_PATH) + " demo --dos '" DOS_PROGRAMS_DIR "' '" +
                              (work_.path() / "demo").string() + "' > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        disks_ = work_.path() / "demo" / "dos";
        ASSERT_TRUE(fs::exists(disks_ / "disk3")) << "the demo archive should span at least three disks";
    }

    TemporaryFolder work_;
    fs::path disks_;
};

TEST_F(DosInstallation, InstallsAndConfiguresTheDemoGameFromThreeDisks) {
    const std::string script =
        "DUMPDIR C:\\DUMPS\r\n"
        "ENTER\r\n"                                        // the destination form: C:\MORVA
        "DUMP\r\n"                                         // 01: the prompt for disk 2
        "MOVE A:\\DISK2\\MVAR0001.ZIP A:\\MVAR0001.ZIP\r\n"
        "ENTER\r\n"
        "DUMP\r\n"                                         // 02: the prompt for disk 3
        "MOVE A:\\DISK3\\MVAR0002.ZIP A:\\MVAR0002.ZIP\r\n"
        "ENTER\r\n"
        "DUMP\r\n"                                         // 03: "Done" over the progress page
        "ENTER\r\n"
        "ENTER\r\n"                                        // sound menu: OK
        "ENTER\r\n"                                        // input menu: OK
        "ENTER\r\n";                                       // "Done, hit any key to exit"
    DosRun run = run_installation(work_.path(), disks_, script, {});
    ASSERT_EQ(run.status, 0) << run.console;
    ASSERT_EQ(run.pages.size(), 3u) << run.console;
    EXPECT_EQ(run.install_errorlevel, 0);

    fs::path game = run.drive_c / "MORVA";
    for (const char* name : game_files::NAMES) {
        SCOPED_TRACE(name);
        std::optional<std::string> installed = read_bytes(game / name);
        ASSERT_TRUE(installed.has_value());
        EXPECT_TRUE(installed == read_bytes(work_.path() / "demo" / "game" / name));
    }
    EXPECT_TRUE(read_bytes(game / "CONFIG.EXE") == read_bytes(DOS_PROGRAMS_DIR "/INSTALL.EXE"));
    std::optional<std::string> configuration = read_bytes(game / "MVCONSAV.$$$");
    ASSERT_TRUE(configuration.has_value());
    EXPECT_EQ(configuration->size(), 254u);
    EXPECT_EQ(configuration->substr(0, 2), std::string("\x00\x01", 2));
    for (const char* gone : {"INSTALL.EXE", "UNSPOOL.EXE", "MVARC.ZIP"}) EXPECT_FALSE(fs::exists(game / gone)) << gone;

    EXPECT_TRUE(run.pages[0].shows(" Insert disk #2, hit any key to continue :"));
    EXPECT_TRUE(run.pages[1].shows(" Insert disk #3, hit any key to continue :"));
    // The progress page under the closing message: three archive volumes put
    // "Decompressing files" on screen row 17, with one yellow dot per member behind it.
    const Page& progress = run.pages[2];
    EXPECT_TRUE(progress.shows("Done, hit any key to configure."));
    std::string row = progress.row(17);
    EXPECT_EQ(row.substr(10, 19), "Decompressing files");
    EXPECT_EQ(row.substr(29, 19), std::string(18, '.') + " ") << row;
    EXPECT_EQ(progress.attribute(29, 17), 0x1E);
    EXPECT_EQ(progress.row(14).substr(26, 25), "A:\\MVARC.ZIP \xCD\xCD\x10 C:\\MORVA");
    EXPECT_EQ(progress.row(15).substr(26, 25), "MVAR0001.ZIP \xCD\xCD\x10 C:\\MORVA");
    EXPECT_EQ(progress.row(16).substr(26, 25), "MVAR0002.ZIP \xCD\xCD\x10 C:\\MORVA");

    expect_vectors_given_back(run.console);
}

TEST_F(DosInstallation, TooLittleSpaceStopsBeforeCopyingAndSkipsTheConfiguration) {
    const std::string script =
        "DUMPDIR C:\\DUMPS\r\n"
        "ENTER\r\n"  // the destination form
        "DUMP\r\n"   // 01: the space message over the form
        "ENTER\r\n";
    DosRun run = run_installation(work_.path(), disks_, script, {"--freesize c=5"});
    ASSERT_EQ(run.status, 0) << run.console;
    ASSERT_EQ(run.pages.size(), 1u) << run.console;
    EXPECT_EQ(run.install_errorlevel, 1);
    EXPECT_TRUE(run.pages[0].shows("Error : not enough disk space, requires 8.5mb."));
    EXPECT_FALSE(fs::exists(run.drive_c / "MORVA"));
    for (const char* place : {"MVCONSAV.$$$", "DUMPS/MVCONSAV.$$$"}) EXPECT_FALSE(fs::exists(run.drive_c / place));
    EXPECT_FALSE(fs::exists(run.floppy / "MVCONSAV.$$$"));
    expect_vectors_given_back(run.console);
}

// Eight bytes of the first member's data changed on disk 1: every game file arrives, one
// of them wrong, and the extractor says so in a line the capture sees.
TEST_F(DosInstallation, ADamagedVolumeIsNeverCalledDone) {
    fs::path volume = disks_ / "disk1" / "MVARC.ZIP";
    std::string bytes = read_bytes(volume).value();
    auto word = [&](size_t at) { return static_cast<size_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8); };
    const size_t header = 16;  // the volume's own
    ASSERT_EQ(bytes.substr(header, 4), "PK\3\4");
    size_t data = header + 30 + word(header + 26) + word(header + 28);
    size_t compressed = word(header + 18) | word(header + 20) << 16;
    ASSERT_GT(compressed, 16u);
    bytes.replace(data + compressed / 2, 8, "DAMAGED!");
    std::ofstream(volume, std::ios::binary | std::ios::trunc) << bytes;

    DosRun run = run_installation(work_.path(), disks_, THREE_DISKS_TO_THE_CLOSING_MESSAGE, {});
    ASSERT_EQ(run.status, 0) << run.console;
    ASSERT_EQ(run.pages.size(), 1u) << run.console;
    EXPECT_TRUE(run.pages[0].shows("Error : decompression failed (damaged disk), halting."));
    EXPECT_EQ(run.install_errorlevel, 1);
    fs::path game = run.drive_c / "MORVA";
    for (const char* name : game_files::NAMES) EXPECT_TRUE(fs::exists(game / name)) << name;
    EXPECT_TRUE(fs::exists(game / "INSTALL.EXE"));
    EXPECT_FALSE(fs::exists(game / "CONFIG.EXE"));
    EXPECT_FALSE(fs::exists(game / "MVCONSAV.$$$")) << "no configuration after a damaged installation";
    // One dot per member and one for the line that reports the damage.
    EXPECT_EQ(run.pages[0].row(17).substr(29, 20), std::string(19, '.') + " ");
    expect_vectors_given_back(run.console);
}

// The disk's own folder as the destination: A: and C: are two mounts of one folder, so that
// C:\MORVA and A:\ are one directory under two full names. Nothing on the disk is created
// over or cut, and nothing of the installer's stays there.
TEST_F(DosInstallation, TheDisksOwnFolderAsDestinationLeavesEveryFileAsItWas) {
    const fs::path floppy = work_.path() / "c" / "MORVA";
    const std::string script =
        "DUMPDIR C:\\DUMPS\r\n"
        "ENTER\r\n"  // the destination form: C:\MORVA, the floppy's own folder
        "DUMP\r\n"   // 01: the reason on the progress page
        "ENTER\r\n";
    DosRun run = run_installation(work_.path(), disks_, script, {}, floppy, true);
    ASSERT_EQ(run.status, 0) << run.console;
    ASSERT_EQ(run.pages.size(), 1u) << run.console;
    EXPECT_EQ(run.pages[0].row(12).substr(10, 54), "Error : destination and source are the same, halting. ");
    EXPECT_EQ(run.pages[0].attribute(10, 12), 0x14);
    EXPECT_EQ(run.install_errorlevel, 1);
    size_t files = 0;
    for (int disk = 1; fs::exists(disks_ / ("disk" + std::to_string(disk))); ++disk)
        for (const auto& entry : fs::directory_iterator(disks_ / ("disk" + std::to_string(disk)))) {
            SCOPED_TRACE(entry.path().filename().string());
            EXPECT_TRUE(read_bytes(floppy / entry.path().filename()) == read_bytes(entry.path()));
            ++files;
        }
    size_t there = 0;
    for (const auto& entry : fs::directory_iterator(floppy)) there += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(there, files) << "no probe, no copy, no configuration left in the folder";
    expect_vectors_given_back(run.console);
}

// The last disk's volume cut short inside a member, over an earlier installation whose 18
// game files are all there: the extractor's line about the cut names damage, and the old
// files do not pass for a new installation.
TEST_F(DosInstallation, ACutArchiveOverAnEarlierInstallationIsNeverCalledDone) {
    std::vector<std::string> volumes;
    for (int disk = 1; disk <= 3; ++disk)
        volumes.push_back(read_bytes(disks_ / ("disk" + std::to_string(disk)) / (disk == 1 ? "MVARC.ZIP" : "MVAR000" + std::to_string(disk - 1) + ".ZIP")).value());
    std::string joined;
    for (const std::string& v : volumes) joined += v.substr(16);
    ASSERT_GE(joined.size(), 22u);
    const std::string end_record = joined.substr(joined.size() - 22);
    ASSERT_EQ(end_record.substr(0, 4), "PK\5\6");
    auto dword = [&](size_t at) {
        uint32_t value = 0;
        for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(end_record[at + static_cast<size_t>(i)]);
        return static_cast<size_t>(value);
    };
    const size_t central_directory = dword(16);
    const size_t last_volume_start = joined.size() - (volumes[2].size() - 16);
    ASSERT_LT(last_volume_start, central_directory) << "the last volume should hold member data";
    const size_t cut = (last_volume_start + central_directory) / 2;
    std::ofstream(disks_ / "disk3" / "MVAR0002.ZIP", std::ios::binary | std::ios::trunc)
        << volumes[2].substr(0, 16 + cut - last_volume_start);

    fs::path game = work_.path() / "c" / "MORVA";
    fs::create_directories(game);
    for (const char* name : game_files::NAMES) fs::copy_file(work_.path() / "demo" / "game" / name, game / name);

    DosRun run = run_installation(work_.path(), disks_, THREE_DISKS_TO_THE_CLOSING_MESSAGE, {});
    ASSERT_EQ(run.status, 0) << run.console;
    ASSERT_EQ(run.pages.size(), 1u) << run.console;
    EXPECT_TRUE(run.pages[0].shows("Error : decompression failed (damaged disk), halting."));
    EXPECT_FALSE(run.pages[0].shows("Done"));
    EXPECT_EQ(run.install_errorlevel, 1);
    EXPECT_FALSE(fs::exists(game / "CONFIG.EXE"));
    EXPECT_FALSE(fs::exists(game / "MVCONSAV.$$$")) << "no configuration after a cut archive";
    for (const char* gone : {"UNSPOOL.EXE", "MVARC.ZIP"}) EXPECT_FALSE(fs::exists(game / gone)) << gone;
    expect_vectors_given_back(run.console);
}

// The handlers themselves, entered as DOS and other programs enter them, and the vectors
// given back when the program ends by Ctrl-Break or with the hooks still in place.
TEST(DosHooks, HandlersAnswerAsTheInstallerNeedsAndGiveTheVectorsBack) {
    if (std::system("command -v dosbox > /dev/null 2>&1") != 0) GTEST_SKIP() << "dosbox is not installed";
    for (const char* file : {DOS_PROGRAMS_DIR "/HOOKTEST.EXE", VECTORS_COM_PATH})
        if (!fs::exists(file)) GTEST_SKIP() << file << " is not built";
    TemporaryFolder work;
    fs::copy_file(DOS_PROGRAMS_DIR "/HOOKTEST.EXE", work.path() / "HOOKTEST.EXE");
    fs::copy_file(VECTORS_COM_PATH, work.path() / "VECTORS.COM");
    fs::path console = work.path() / "console.txt";
    std::string command = std::string(DOSBOX_RUNNER) + " --mount c='" + work.path().string() +
                          "' --timeout 60 --output '" + console.string() + "' 'VECTORS' 'HOOKTEST' 'VECTORS'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string output = read_bytes(console).value_or("");
    EXPECT_NE(output.find(" checks, 0 failed"), std::string::npos) << output;
    expect_vectors_given_back(output);
}

}  // namespace
