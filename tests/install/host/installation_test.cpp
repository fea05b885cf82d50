// The installation from the floppies, from the destination form to "CONFIG.EXE": every
// way it can end, each checked on the screens, in the files left behind and in
// skip_configuration. The extractor started through the command interpreter is the real
// one, working on the fake drives.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "install/capture.h"
#include "install/capture_output.h"
#include "install/destination_form.h"
#include "install/install_state.h"
#include "install/installation.h"
#include "install/progress.h"
#include "install/screen.h"
#include "platform/fake/fake_platform.h"
#include "platform/platform.h"
#include "tests/support/bios_keys.h"
#include "tests/support/floppy_distribution.h"
#include "tests/support/installer_reset.h"
#include "tests/install/host/user_at_keyboard.h"

namespace {

using namespace bios_keys;

// The command interpreter: finds UNSPOOL.EXE in the current directory, as DOS does, and
// runs the extractor on the command line it was given.
int command_interpreter(const std::string& command) {
    EXPECT_EQ(command, "UNSPOOL MVARC.ZIP");
    if (!fake::file_exists("UNSPOOL.EXE")) return 1;
    return fake::run_program(unspool_main, {"UNSPOOL", "MVARC.ZIP"});
}

bool page_shows(uint8_t page, const std::string& text) {
    for (const std::string& line : fake::page_text_utf8(page))
        if (line.find(text) != std::string::npos) return true;
    return false;
}

std::string path_in(const std::string& directory, const std::string& name) {
    return directory + (directory.back() == '\\' ? "" : "\\") + name;
}

// What the command interpreter finds of the extractor: as DOS's does when UNSPOOL.EXE is
// not there, it says so on standard output.
int interpreter_without_extractor(const std::string&) {
    const char complaint[] = "Bad command or file name\r\n";
    platform::file_write(platform::HANDLE_STDOUT, complaint, sizeof complaint - 1);
    return 1;
}

struct Arrangement {
    distribution::Floppies floppies;
    std::vector<int> disk_answers;  // disks put in at the prompts, before those asked for
    bool one_disk = false;
    bool interpreter = true;
    bool extractor_found = true;
    std::function<void()> with_disks_in = [] {};  // once the floppies are in drive A:
};

struct InstallCase {
    const char* what;
    int volumes;
    std::function<void(Arrangement&)> arrange;
    std::vector<uint16_t> keys;
    uint8_t message_page;  // where the closing message stands
    const char* message;
    int16_t skip_configuration;
    bool installed;                  // the 18 game files and CONFIG.EXE, nothing else of ours
    std::vector<const char*> left;   // files left in the destination after a failure
    const char* destination = "C:\\MORVA";
    std::function<void()> also_check = [] {};
};

void no_change(Arrangement&) {}

const char* const DONE = "Done, hit any key to configure.";
const char* const UNPACK_FAILED = "Error : unable to decompress all files, requires more disk space.";
const char* const UNPACK_DAMAGED = "Error : decompression failed (damaged disk), halting.";
const char* const NO_INTERPRETER = "Error : unable to start the command interpreter, halting.";
const char* const NOTHING_UNPACKED = "Error : nothing was decompressed, halting.";
const char* const OUTPUT_IS_SOURCE = "Error : destination and source are the same, halting.";

// The game's archive in one volume, changed by `damage` on the way.
void archive_damaged(Arrangement& s, const std::function<void(std::string& zip)>& damage) {
    std::string zip = distribution::stored_zip(distribution::game_members());
    damage(zip);
    s.floppies.archive_volumes = {distribution::volume_header("MVARC.ZIP", -1) + zip};
}

// Offset of the first member's data: behind its 30-byte local header and its name.
constexpr size_t FIRST_MEMBER_DATA = 30 + sizeof "MORVA.BIN" - 1;

// The game files of an earlier installation in C:\MORVA, and its configurator.
void earlier_installation() {
    for (const auto& [name, bytes] : distribution::game_members()) fake::put_file("C:\\MORVA\\" + name, "older " + bytes);
}

// Offset of member `n`'s data (0-based) in the game's stored archive.
size_t member_data(size_t n) {
    size_t at = 0;
    const auto members = distribution::game_members();
    for (size_t i = 0; i < n; ++i) at += 30 + members[i].first.size() + members[i].second.size();
    return at + 30 + members[n].first.size();
}

// Every file on the disk as it was: what a destination on the disk itself must not touch.
void disk_files_kept(const std::string& directory) {
    const distribution::Floppies f = distribution::game_floppies(1);
    EXPECT_EQ(fake::file_bytes(path_in(directory, "INSTALL.EXE")), f.installer);
    EXPECT_EQ(fake::file_bytes(path_in(directory, "UNSPOOL.EXE")), f.extractor);
    EXPECT_EQ(fake::file_bytes(path_in(directory, "MVARC.ZIP")), f.archive_volumes[0]);
    EXPECT_EQ(fake::dir_list(directory).size(), 3u) << "nothing made, nothing left behind";
    EXPECT_TRUE(fake::commands_run().empty());
}

// Bytes the copy of one volume's distribution writes: the two programs and the archive.
uint32_t copied_bytes() {
    const distribution::Floppies f = distribution::game_floppies(1);
    return static_cast<uint32_t>(f.installer.size() + f.extractor.size() + f.archive_volumes[0].size() - 16);
}

const InstallCase cases[] = {
    {"three disks", 3, no_change, {ENTER, ENTER, ENTER, ENTER}, MESSAGE_PAGE, DONE, 0, true, {}},
    {"everything on one disk", 3, [](Arrangement& s) { s.one_disk = true; }, {ENTER, ENTER}, MESSAGE_PAGE, DONE, 0, true, {}},
    {"Esc in the destination form", 3, no_change, {ESC}, WORK_PAGE, "INSTALLATION MENU", 0, false, {}},
    {"too little space", 1,
     [](Arrangement&) { fake::set_free_space('C', {1, 16999, 500, 20000}); },  // 8,499,500 bytes
     {ENTER, ENTER}, MESSAGE_PAGE, "Error : not enough disk space, requires 8.5mb.", 1, false, {}},
    {"exactly 8,500,000 bytes free", 1, [](Arrangement&) { fake::set_free_space('C', {1, 17000, 500, 20000}); },
     {ENTER, ENTER}, MESSAGE_PAGE, DONE, 0, true, {}},
    {"a wrong disk, then a volume out of turn", 4,
     [](Arrangement& s) { s.disk_answers = {0, 2}; },  // disk 1 left in, then disk 3 for disk 2
     {ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER}, MESSAGE_PAGE, DONE, 0, true, {}},
    {"a volume of another file", 2,
     [](Arrangement& s) {
         s.floppies.extra_disk = {{"MVAR0001.ZIP", distribution::volume_header("OTHER.ZIP", -1) + "other"}};
         s.disk_answers = {2};
     },
     {ENTER, ENTER, ENTER, ENTER}, MESSAGE_PAGE, DONE, 0, true, {}},
    {"no command interpreter", 1, [](Arrangement& s) { s.interpreter = false; }, {ENTER, ENTER}, MESSAGE_PAGE,
     NO_INTERPRETER, 1, false, {"INSTALL.EXE"}},
    // Game files of an earlier installation must not pass for this one's.
    {"no command interpreter, over an earlier installation", 1,
     [](Arrangement& s) {
         s.interpreter = false;
         earlier_installation();
     },
     {ENTER, ENTER}, MESSAGE_PAGE, NO_INTERPRETER, 1, false, {"INSTALL.EXE", "MORVA.BIN", "STONES.GFX"}, "C:\\MORVA",
     [] { EXPECT_FALSE(fake::file_exists("C:\\MORVA\\CONFIG.EXE")); }},
    {"an interpreter that finds no extractor, over an earlier installation", 1,
     [](Arrangement& s) {
         s.extractor_found = false;
         earlier_installation();
     },
     {ENTER, ENTER}, MESSAGE_PAGE, NOTHING_UNPACKED, 1, false, {"INSTALL.EXE", "MORVA.BIN", "STONES.GFX"}, "C:\\MORVA",
     [] { EXPECT_FALSE(fake::file_exists("C:\\MORVA\\CONFIG.EXE")); }},
    {"an archive cut inside a member, over an earlier installation", 1,
     [](Arrangement& s) {
         archive_damaged(s, [](std::string& zip) { zip.resize(member_data(9) + 10); });
         earlier_installation();
     },
     {ENTER, ENTER}, MESSAGE_PAGE, UNPACK_DAMAGED, 1, false, {"INSTALL.EXE", "MORVA.BIN", "STONES.GFX"}, "C:\\MORVA",
     [] {
         EXPECT_FALSE(fake::file_exists("C:\\MORVA\\CONFIG.EXE"));
         EXPECT_EQ(fake::file_bytes("C:\\MORVA\\STONES.GFX"), "older " + distribution::game_members().back().second);
     }},
    {"an archive cut inside a local header", 1,
     [](Arrangement& s) { archive_damaged(s, [](std::string& zip) { zip.resize(member_data(9) - 5); }); },
     {ENTER, ENTER}, MESSAGE_PAGE, UNPACK_DAMAGED, 1, false, {"INSTALL.EXE", "MORVA.BIN"}},
    // Same name, same volume number, another archive: its bytes fall where this one's
    // headers should stand.
    {"a disk 2 from another set", 2,
     [](Arrangement& s) {
         auto others = distribution::game_members();
         for (auto& member : others) member.second += "of another set";
         const std::string other = distribution::stored_zip(others);
         const size_t per_volume = s.floppies.archive_volumes[0].size() - 16;
         s.floppies.archive_volumes[1] = distribution::split_into_volumes(other, "MVARC.ZIP", per_volume)[1];
         s.floppies.archive_volumes[1].replace(14, 2, std::string("\xFF\xFF", 2));
     },
     {ENTER, ENTER, ENTER}, MESSAGE_PAGE, UNPACK_DAMAGED, 1, false, {"INSTALL.EXE", "MORVA.BIN"}},
    // All 18 files arrive, but not whole: the extractor's error lines tell.
    {"eight bytes of the volume changed", 1,
     [](Arrangement& s) { archive_damaged(s, [](std::string& zip) { zip.replace(FIRST_MEMBER_DATA + 8, 8, "DAMAGED!"); }); },
     {ENTER, ENTER}, MESSAGE_PAGE, UNPACK_DAMAGED, 1, false, {"INSTALL.EXE", "MORVA.BIN", "STONES.GFX"}, "C:\\MORVA",
     [] { EXPECT_FALSE(fake::file_exists("C:\\MORVA\\CONFIG.EXE")); }},
    {"a member of a method the extractor does not know", 1,
     [](Arrangement& s) { archive_damaged(s, [](std::string& zip) { zip[8] = 8; }); },
     {ENTER, ENTER}, MESSAGE_PAGE, UNPACK_DAMAGED, 1, false, {"INSTALL.EXE", "MORVA.BIN", "STONES.GFX"}},
    {"a destination that fills up during the extraction", 1,
     [](Arrangement&) { fake::limit_writes('C', copied_bytes() + 2000); },
     {ENTER, ENTER}, MESSAGE_PAGE, UNPACK_FAILED, 1, false, {"INSTALL.EXE", "MORVA.BIN", "STONES.GFX"}, "C:\\MORVA",
     [] { EXPECT_LT(fake::file_bytes("C:\\MORVA\\STONES.GFX")->size(), distribution::game_members().back().second.size()); }},
    {"a game file missing from the archive", 1,
     [](Arrangement& s) {
         auto members = distribution::game_members();
         members.pop_back();  // STONES.GFX
         s.floppies.archive_volumes = {distribution::volume_header("MVARC.ZIP", -1) + distribution::stored_zip(members)};
     },
     {ENTER, ENTER}, MESSAGE_PAGE, UNPACK_FAILED, 1, false,
     {"INSTALL.EXE", "MORVA.BIN", "SEQ6.DFF"}},
    {"CONFIG.EXE already there", 1, [](Arrangement&) { fake::put_file("C:\\MORVA\\CONFIG.EXE", "old"); },
     {ENTER, ENTER}, MESSAGE_PAGE, DONE, 0, false, {"INSTALL.EXE", "CONFIG.EXE", "STONES.GFX"}, "C:\\MORVA",
     [] { EXPECT_EQ(fake::file_bytes("C:\\MORVA\\CONFIG.EXE"), "old"); }},
    {"a destination whose parents do not exist", 1, [](Arrangement&) { std::strcpy(dest_dir, "\\GAMES\\MORVA"); },
     {ENTER, ENTER}, MESSAGE_PAGE, DONE, 0, true, {}, "C:\\GAMES\\MORVA"},
    {"the root as destination", 1, [](Arrangement&) { std::strcpy(dest_dir, "\\"); }, {ENTER, ENTER},
     MESSAGE_PAGE, DONE, 0, true, {}, "C:\\"},
    {"a destination drive that does not exist", 1, [](Arrangement&) { std::strcpy(dest_drive, "Q"); },
     {ENTER, ENTER}, MESSAGE_PAGE, "Error in destination drive specification, halting.", 1, false, {}},
    {"an output file that cannot be created", 1,
     [](Arrangement&) { fake::fail_call(fake::Service::file_create, 1, platform::ERROR_ACCESS_DENIED, 0); },
     {ENTER, ENTER}, PROGRESS_PAGE, "Error : unable to open output file, halting", 1, false, {}},
    {"a read that stops", 1,
     [](Arrangement& s) {
         // The two programs arrive whole; the archive's first read gives nothing.
         fake::reads_stop_after(fake::Service::file_read_far, s.floppies.installer.size() + s.floppies.extractor.size());
     },
     {ENTER, ENTER},
     PROGRESS_PAGE, "Error : unable to read from the disk, halting.", 1, false, {"INSTALL.EXE", "UNSPOOL.EXE"}},
    {"a full disk", 1, [](Arrangement&) { fake::limit_writes('C', 40); }, {ENTER, ENTER}, PROGRESS_PAGE,
     "Error : unable to write output file, halting.", 1, false, {"INSTALL.EXE", "UNSPOOL.EXE"}},
    // The disk's own directory as the destination: the first create would cut the file
    // being read.
    {"the floppy's root as destination", 1,
     [](Arrangement& s) {
         s.one_disk = true;
         std::strcpy(dest_drive, "A");
         std::strcpy(dest_dir, "\\");
         s.with_disks_in = [] { fake::set_free_space('A', {16, 32000, 512, 40000}); };
     },
     {ENTER, ENTER}, PROGRESS_PAGE, OUTPUT_IS_SOURCE, 1, false, {}, "A:\\", [] { disk_files_kept("A:\\"); }},
    {"the disk's own directory as destination", 1,
     [](Arrangement& s) {
         s.one_disk = true;
         s.floppies.directory = "\\MORVA";
         std::strcpy(dest_drive, "A");
         s.with_disks_in = [] { fake::set_free_space('A', {16, 32000, 512, 40000}); };
     },
     {ENTER, ENTER}, PROGRESS_PAGE, OUTPUT_IS_SOURCE, 1, false, {}, "A:\\MORVA", [] { disk_files_kept("A:\\MORVA"); }},
};

class Installation : public testing::Test {
protected:
    void run(const InstallCase& c) {
        fresh::start_installer();
        fresh::title_screen();
        Arrangement setup;
        setup.floppies = distribution::game_floppies(c.volumes);
        c.arrange(setup);
        distribution::put_on_drive_a(setup.floppies, setup.one_disk);
        setup.with_disks_in();
        user::inserts_disks(setup.disk_answers);
        if (setup.interpreter) fake::on_command(setup.extractor_found ? command_interpreter : interpreter_without_extractor);
        for (uint16_t key : c.keys) fake::push_keys({key});
        run_installation();
    }
};

TEST_F(Installation, EveryWayItEnds) {
    for (const InstallCase& c : cases) {
        SCOPED_TRACE(c.what);
        run(c);
        EXPECT_EQ(fake::keys_left(), 0u);
        EXPECT_TRUE(page_shows(c.message_page, c.message)) << "page " << int(c.message_page);
        EXPECT_EQ(skip_configuration, c.skip_configuration);
        // The reason an installation stopped goes to the platform too, as shown.
        EXPECT_EQ(fake::halt_report(), c.skip_configuration != 0 ? c.message : "");
        EXPECT_EQ(fake::open_file_count(), 0);

        std::string dir = c.destination;
        auto members = distribution::game_members();
        // The copier's probe for a destination that is the disk under another name never stays.
        for (const std::string& place : {dir, std::string("A:\\")})
            for (const std::string& name : fake::dir_list(place)) EXPECT_EQ(name.find("MVPROBE"), std::string::npos) << place;
        if (c.installed) {
            for (const auto& [name, bytes] : members) EXPECT_EQ(fake::file_bytes(path_in(dir, name)), bytes) << name;
            EXPECT_EQ(fake::file_bytes(path_in(dir, "CONFIG.EXE")), "installer program");
            for (const char* gone : {"INSTALL.EXE", "UNSPOOL.EXE", "MVARC.ZIP"})
                EXPECT_FALSE(fake::file_exists(path_in(dir, gone))) << gone;
            // The game directory is current, for the configuration that follows.
            char current[64];
            platform::dir_current(0, current);
            EXPECT_EQ(platform::drive_current(), 2);
            EXPECT_EQ("C:\\" + std::string(current), dir);
        } else {
            for (const char* name : c.left) EXPECT_TRUE(fake::file_exists(path_in(dir, name))) << name;
            // The extractor and the archive never stay behind after an extraction.
            if (!fake::commands_run().empty()) {
                for (const char* gone : {"UNSPOOL.EXE", "MVARC.ZIP"})
                    EXPECT_FALSE(fake::file_exists(path_in(dir, gone))) << gone;
            }
        }
        c.also_check();
    }
}

TEST_F(Installation, NothingIsCopiedAfterEscOrTooLittleSpace) {
    for (const InstallCase& c : cases) {
        if (std::string(c.what) != "Esc in the destination form" && std::string(c.what) != "too little space") continue;
        SCOPED_TRACE(c.what);
        run(c);
        EXPECT_FALSE(fake::dir_exists("C:\\MORVA"));
        EXPECT_TRUE(fake::commands_run().empty());
        EXPECT_EQ(fake::visible_page(), WORK_PAGE);  // back on the form's page
    }
}

TEST_F(Installation, TheProgressPageOfAThreeDiskInstallation) {
    run(cases[0]);
    // Rows 7 to 12 of the main window: the label, one line per volume, then the dots of the
    // extraction, one per member.
    std::vector<std::string> rows = fake::text_picture(PROGRESS_PAGE, 10, 12, 60, 6);
    for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "COPYING FILES : A:\\INSTALL.EXE ══► C:\\MORVA",
                        "                A:\\UNSPOOL.EXE ══► C:\\MORVA",
                        "                A:\\MVARC.ZIP ══► C:\\MORVA",
                        "                MVAR0001.ZIP ══► C:\\MORVA",
                        "                MVAR0002.ZIP ══► C:\\MORVA",
                        "Decompressing files..................",
                    }));
    EXPECT_EQ(fake::cell_attribute(PROGRESS_PAGE, 29, 17), 0x1E);
    EXPECT_EQ(dot_column, 29 + 18);
    EXPECT_EQ(progress_row, 8);
}

TEST_F(Installation, StartedFromASubdirectoryOfTheFloppy) {
    InstallCase c = cases[0];
    c.volumes = 1;
    c.keys = {ENTER, ENTER};
    c.arrange = [](Arrangement& s) { s.floppies.directory = "\\SUB"; };
    run(c);
    EXPECT_EQ(skip_configuration, 0);
    std::vector<std::string> rows = fake::text_picture(PROGRESS_PAGE, 26, 12, 45, 3);
    EXPECT_EQ(rows[0].substr(0, rows[0].find(" ══►")), "A:\\SUB\\INSTALL.EXE");
    EXPECT_EQ(rows[1].substr(0, rows[1].find(" ══►")), "A:\\SUB\\UNSPOOL.EXE");
    EXPECT_EQ(rows[2].substr(0, rows[2].find(" ══►")), "A:\\SUB\\MVARC.ZIP");
}

TEST_F(Installation, ThePromptIsDrawnOncePerVolumeAndTheBellRingsAtEachFailure) {
    run(cases[5]);  // four disks; disk 2 asked for three times
    int pages_shown = 0;
    for (const std::string& call : fake::bios_calls()) pages_shown += call == "select_page 1";
    // Once for the form, once for each of the volumes 2, 3 and 4.
    EXPECT_EQ(pages_shown, 4);
    EXPECT_EQ(fake::char_out_bytes(), std::string(5, '\x07'));
}

// The whole program as a player runs it from the floppy: installation, then the
// configuration in the game directory, unless the installation failed.
class ProgramFlow : public testing::Test {
protected:
    void SetUp() override {
        fresh::start_installer();
        remove_hooks();  // the program takes them itself
        distribution::put_on_drive_a(distribution::game_floppies(2));
        user::inserts_disks_as_asked();
        fake::on_command(command_interpreter);
    }
};

TEST_F(ProgramFlow, InstallsThenConfiguresInTheGameDirectory) {
    // The form, disk 2, "Done, hit any key to configure.", OK in both menus, the last box.
    fake::push_keys({ENTER, ENTER, ENTER, ENTER, ENTER, ENTER});
    EXPECT_EQ(fake::run_program(install_main, {"INSTALL"}), 0);
    EXPECT_EQ(fake::keys_left(), 0u);
    EXPECT_TRUE(fake::file_exists("C:\\MORVA\\CONFIG.EXE"));
    std::optional<std::string> configuration = fake::file_bytes("C:\\MORVA\\MVCONSAV.$$$");
    ASSERT_TRUE(configuration.has_value());
    EXPECT_EQ(configuration->size(), 254u);
    EXPECT_EQ(fake::console_sink(), nullptr);  // the capture is given back at the end
    EXPECT_EQ(fake::video_mode(), 3);
    EXPECT_EQ(fake::visible_page(), TITLE_PAGE);
}

TEST_F(ProgramFlow, AFailedInstallationEndsWithoutConfiguration) {
    fake::set_free_space('C', {1, 100, 512, 20000});
    fake::push_keys({ENTER, ENTER});  // the form, the space message
    EXPECT_EQ(fake::run_program(install_main, {"INSTALL"}), 1) << "the exit code says it stopped";
    EXPECT_EQ(fake::keys_left(), 0u);
    EXPECT_FALSE(fake::file_exists("A:\\MVCONSAV.$$$"));
    EXPECT_FALSE(fake::file_exists("C:\\MVCONSAV.$$$"));
    EXPECT_EQ(fake::console_sink(), nullptr);
}

}  // namespace
