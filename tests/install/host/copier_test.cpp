// The split-volume copier: path parts, directory creation, joining volumes across disk
// changes, the disk prompt and the ways a copy stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "install/copier.h"
#include "install/install_state.h"
#include "install/progress.h"
#include "install/screen.h"
#include "platform/fake/fake_platform.h"
#include "platform/platform.h"
#include "tests/support/bios_keys.h"
#include "tests/support/floppy_distribution.h"
#include "tests/support/installer_reset.h"
#include "tests/install/host/user_at_keyboard.h"

namespace {

using distribution::volume_header;

// ---- path parts ------------------------------------------------------------------------

struct SplitCase {
    const char* path;
    // Includes the colon, and is empty when the path names no drive.
    const char* drive;
    // Includes the separators at both ends, unless the directory is too long and is cut.
    const char* directory;
    const char* base_name;
    // Includes the dot, so ".ZIP" takes four characters; a longer extension is cut after three
    // letters.
    const char* extension;
};

TEST(PathParts, SplitIntoDriveDirectoryNameAndExtension) {
    // 76 characters, of which the directory takes 70: it keeps its first 65.
    const std::string long_directory = "C:\\" + std::string(68, 'D') + "\\F.TX";
    // What remains is the leading backslash and 64 letters; the closing backslash is lost in the
    // cut.
    const std::string cut_directory = ("\\" + std::string(68, 'D')).substr(0, 65);
    // The table keeps bare pointers, two of them into the strings above, so those strings have to
    // outlive the loop. "LONGFILENAME.EXTENSION" shows both limits, eight characters for the name
    // and three behind the dot, and "FILE.TAR.GZ" shows that the last dot divides.
    const SplitCase cases[] = {
        {"A:\\MVARC.ZIP", "A:", "\\", "MVARC", ".ZIP"},
        {"A:\\SUB\\INSTALL.EXE", "A:", "\\SUB\\", "INSTALL", ".EXE"},
        {"   C:\\MORVA", "C:", "\\", "MORVA", ""},         // leading blanks skipped
        {"C:\\MORVA\\", "C:", "\\MORVA\\", "", ""},
        {"MVAR0001.ZIP", "", "", "MVAR0001", ".ZIP"},
        {"a/b\\c.txt", "", "a/b\\", "c", ".txt"},           // both separators
        {"C:\\DIR.X\\NAME", "C:", "\\DIR.X\\", "NAME", ""},  // a dot in the directory is no extension
        {"LONGFILENAME.EXTENSION", "", "", "LONGFILE", ".EXT"},
        {"FILE.TAR.GZ", "", "", "FILE.TAR", ".GZ"},
        {long_directory.c_str(), "C:", cut_directory.c_str(), "F", ".TX"},
        {"C:\\DIR\\NAME.EXTENSION", "C:", "\\DIR\\", "NAME", ".EXT"},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.path);
        PathParts parts;
        split_path(c.path, &parts);
        EXPECT_STREQ(parts.drive, c.drive);
        EXPECT_STREQ(parts.directory, c.directory);
        EXPECT_STREQ(parts.base_name, c.base_name);
        EXPECT_STREQ(parts.extension, c.extension);
    }
}

// A backslash goes in when the directory is not empty and ends in neither kind of separator. An
// empty directory gets none, as a bare file name would otherwise turn into a path from the root.
TEST(PathParts, MergeAddsTheSeparatorOnlyWhereNeeded) {
    struct MergeCase {
        const char *drive, *directory, *base_name, *extension, *path;
    };
    const MergeCase cases[] = {
        {"C:", "\\MORVA", "MVARC", ".ZIP", "C:\\MORVA\\MVARC.ZIP"},
        {"C:", "\\MORVA\\", "MVARC", ".ZIP", "C:\\MORVA\\MVARC.ZIP"},
        {"C:", "\\", "MVARC", ".ZIP", "C:\\MVARC.ZIP"},
        {"A:", "\\SUB/", "X", "", "A:\\SUB/X"},
        {"", "", "MVAR0001", ".ZIP", "MVAR0001.ZIP"},
    };
    for (const MergeCase& c : cases) {
        char out[PATH_CAPACITY];
        merge_path(out, sizeof out, c.drive, c.directory, c.base_name, c.extension);
        EXPECT_STREQ(out, c.path);
    }
    // Room for seven characters and the terminating zero: "C:\MORV" is exactly seven.
    char small[8];
    merge_path(small, sizeof small, "C:", "\\MORVA", "MVARC", ".ZIP");
    EXPECT_STREQ(small, "C:\\MORV");  // cut to the buffer, never past it
}

// ---- make_path -----------------------------------------------------------------------

TEST(MakePath, CreatesMissingParentsFirst) {
    struct Case {
        const char* directory;
        const char* existing;   // made beforehand, or null
        const char* current;    // C:'s current directory afterwards: the deepest that existed
        // Directories that make_path() itself has to create; one made beforehand through
        // `existing` does not count.
        int directories_made;
    };
    const Case cases[] = {
        {"\\MORVA", nullptr, "", 1},
        {"\\MORVA\\", nullptr, "", 1},  // the trailing backslash is dropped
        {"\\GAMES\\MORVA", nullptr, "", 2},
        {"\\GAMES\\NIGHT\\MORVA", "C:\\GAMES", "GAMES", 2},
        {"\\MORVA", "C:\\MORVA", "MORVA", 0},
        {"\\", nullptr, "", 0},  // the root: nothing to make
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory);
        // Each case needs an empty drive and a call count of zero, as the directories of one case
        // would satisfy the next.
        fresh::start_installer();
        if (c.existing) fake::make_dirs(c.existing);
        // make_path() drops a trailing backslash in the caller's own text, so it is given a
        // writable copy, which is compared below.
        char text[DIRECTORY_CAPACITY];
        std::strcpy(text, c.directory);
        make_path(text);
        char current[64];
        ASSERT_TRUE(platform::dir_current(0, current).ok());
        // The name comes back without drive and leading backslash, so the root reads as an empty
        // string.
        EXPECT_STREQ(current, c.current);
        // For \GAMES\NIGHT\MORVA with C:\GAMES present two calls are due, one for NIGHT and one
        // for MORVA.
        EXPECT_EQ(fake::call_count(fake::Service::dir_make), c.directories_made);
        // Of the cases that end in a backslash, the root keeps it, since there it is the whole
        // path.
        const char* stripped = std::strcmp(c.directory, "\\MORVA\\") == 0 ? "\\MORVA" : c.directory;
        EXPECT_STREQ(text, stripped);
        EXPECT_TRUE(fake::dir_exists(std::string("C:") + stripped));
    }
}

// ---- copy_entry ----------------------------------------------------------------------

// The text of a screen row of a page, from column 10 on, as the user reads it.
std::string row_text(uint8_t page, int row) {
    std::string text = fake::text_picture(page, 10, row, 70, 1)[0];
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The progress line of a screen row: the 45 cells from column 26, as the user reads them.
std::string progress_line(int row) {
    std::string text = fake::text_picture(PROGRESS_PAGE, 26, row, 45, 1)[0];
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

int count_of(const std::string& text, char c) { return static_cast<int>(std::count(text.begin(), text.end(), c)); }

// The prompt window is drawn on page 1, so selecting that page stands for drawing a window. The
// count is lower than the number of bells when one window stays up through several wrong disks.
int times_prompt_drawn() {
    int n = 0;
    for (const std::string& call : fake::bios_calls()) n += call == "select_page 1";
    return n;
}

// Fixture with a floppy drive A: whose disks can be changed, and the progress page already drawn.
// Disks are numbered from 0 here but from 1 in the prompt, so index 1 is the disk the user is
// asked for as #2.
class CopyEntry : public testing::Test {
protected:
    void SetUp() override {
        fresh::start_installer();
        fake::add_drive('A', 4);
        fresh::progress_page();
        // Makes A: the current drive, so that a test can see the copier return to it after working
        // on C:.
        platform::drive_select(0);
        // Comes last, so that the page selections of the setup do not count as prompts.
        fake::clear_bios_calls();
    }

    // copy_entry() takes a writable source path, so the literal is first copied into a buffer. The
    // result is 1 for a finished copy and 0 for one that stopped; `is_split` is 1 when the source
    // begins a chain of volumes with headers.
    static int16_t copy(const char* source, const char* dest, int16_t is_split) {
        char path[PATH_CAPACITY];
        std::strcpy(path, source);
        return copy_entry(path, dest, is_split);
    }
};

TEST_F(CopyEntry, PlainFileCopiedWholeOnOneProgressRow) {
    std::string program(150000, 'x');  // three chunks
    program[0] = 'M';
    program.back() = 'Z';
    fake::put_file_on_disk('A', 0, "\\INSTALL.EXE", program);
    EXPECT_EQ(copy("a:\\install.exe", "C:\\MORVA", 0), 1);
    EXPECT_EQ(fake::file_bytes("C:\\MORVA\\INSTALL.EXE"), program);
    EXPECT_EQ(progress_row, 4);
    // Drawn before each chunk, a dot added after each: three chunks leave two dots.
    EXPECT_EQ(progress_line(12), "A:\\INSTALL.EXE ══► C:\\MORVA..");
    EXPECT_EQ(fake::cell_attribute(PROGRESS_PAGE, 26, 12), 0x1F);
    EXPECT_EQ(fake::visible_page(), PROGRESS_PAGE);
    EXPECT_EQ(active_window.slot, MAIN_WINDOW);
    EXPECT_EQ(platform::drive_current(), 0);  // the start drive again
    EXPECT_EQ(fake::open_file_count(), 0);
    EXPECT_EQ(times_prompt_drawn(), 0);
    EXPECT_FALSE(fake::way_out_shown());
}

TEST_F(CopyEntry, VolumesJoinedAcrossDisksWithOnePromptWindowPerVolume) {
    // The header names the file the volume belongs to and gives its number, with -1 for the last
    // one. The copier strips it: none of it appears in the joined output.
    fake::put_file_on_disk('A', 0, "\\MVARC.ZIP", volume_header("MVARC.ZIP", 1) + "first ");
    fake::put_file_on_disk('A', 1, "\\MVAR0001.ZIP", volume_header("MVARC.ZIP", 2) + "second ");
    fake::put_file_on_disk('A', 2, "\\MVAR0002.ZIP", volume_header("MVARC.ZIP", -1) + "last");
    // Disk 2 is asked for: the user first leaves the drive empty, then puts in the right disk.
    user::inserts_disks({-1, 1});
    // Two keys answer the prompt for disk 2, once with the drive empty and once with the right
    // disk, and the third answers the prompt for disk 3.
    fake::push_keys({bios_keys::ENTER, bios_keys::ENTER, bios_keys::ENTER});
    EXPECT_EQ(copy("A:\\MVARC.ZIP", "C:\\MORVA", 1), 1);
    EXPECT_EQ(fake::file_bytes("C:\\MORVA\\MVARC.ZIP"), "first second last");
    EXPECT_EQ(progress_row, 6);
    EXPECT_EQ(progress_line(12), "A:\\MVARC.ZIP ══► C:\\MORVA");
    // Volumes after the first are shown, and looked for, by bare name: the first four letters of
    // the file and a four-digit number one below the volume's own.
    EXPECT_EQ(progress_line(13), "MVAR0001.ZIP ══► C:\\MORVA");
    EXPECT_EQ(progress_line(14), "MVAR0002.ZIP ══► C:\\MORVA");
    // Two failures for disk 2, one for disk 3: three bells, a window for each volume.
    EXPECT_EQ(count_of(fake::char_out_bytes(), '\x07'), 3);
    EXPECT_EQ(times_prompt_drawn(), 2);
    EXPECT_EQ(fake::keys_left(), 0u);
    // Page 2 never held a prompt.
    for (const std::string& line : fake::page_text(PROGRESS_PAGE)) EXPECT_EQ(line.find("Insert"), std::string::npos);
}

// While volumes are joined, the file they make is named to go if the program is ended
// (at a disk prompt, say); once it is whole, it stays.
TEST_F(CopyEntry, AFileBeingJoinedGoesIfTheProgramIsEndedBeforeItIsWhole) {
    fake::put_file_on_disk('A', 0, "\\MVARC.ZIP", volume_header("MVARC.ZIP", 1) + "first ");
    fake::put_file_on_disk('A', 1, "\\MVAR0001.ZIP", volume_header("MVARC.ZIP", -1) + "last");
    std::vector<std::string> named_at_prompts;
    fake::before_each_key([&] {
        named_at_prompts.push_back(fake::file_removed_if_stopped());
        fake::change_disk('A', 1);
    });
    fake::push_keys({bios_keys::ENTER});
    EXPECT_EQ(copy("A:\\MVARC.ZIP", "C:\\MORVA", 1), 1);
    EXPECT_EQ(named_at_prompts, std::vector<std::string>{"C:\\MORVA\\MVARC.ZIP"});
    EXPECT_EQ(fake::file_removed_if_stopped(), "");
}

TEST_F(CopyEntry, PromptWindowForAOneDigitDisk) {
    fake::put_file_on_disk('A', 0, "\\MVARC.ZIP", volume_header("MVARC.ZIP", 1) + "first ");
    fake::put_file_on_disk('A', 1, "\\MVAR0001.ZIP", volume_header("MVARC.ZIP", -1) + "last");
    uint8_t seen[25][80];
    // The attributes are taken while the prompt waits for its key, as the user would see them. The
    // same callback then changes the disk, so that this one key is enough.
    user::before_each_key([&] {
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c) seen[r][c] = fake::cell_attribute(WORK_PAGE, c, r);
        fake::change_disk('A', 1);
    });
    fake::push_keys({bios_keys::ENTER});
    EXPECT_EQ(copy("A:\\MVARC.ZIP", "C:\\MORVA", 1), 1);
    // " Insert disk #2, hit any key to continue :" has 42 characters: the frame spans
    // columns 13 to 60 and rows 11 to 15 in yellow on red, the text centred in row 13.
    EXPECT_EQ(fake::text_picture(WORK_PAGE, 13, 11, 48, 5),
              (std::vector<std::string>{
                  "╔══════════════════════════════════════════════╗",
                  "║                                              ║",
                  "║   Insert disk #2, hit any key to continue :  ║",
                  "║                                              ║",
                  "╚══════════════════════════════════════════════╝",
              }));
    // The upper left corner of the frame: yellow on red.
    EXPECT_EQ(seen[11][13], 0x4E);
    EXPECT_EQ(seen[13][16], 0x4E);
    // The frame's lower right corner is column 60, row 15, so the shadow shows one column to the
    // right and one row down.
    EXPECT_EQ(seen[16][61], 0x08);  // the shadow
}

TEST_F(CopyEntry, AVolumeOfAnotherFileOrOutOfTurnBringsThePromptBack) {
    fake::put_file_on_disk('A', 0, "\\MVARC.ZIP", volume_header("MVARC.ZIP", 1) + "1");
    fake::put_file_on_disk('A', 1, "\\MVAR0001.ZIP", volume_header("MVARC.ZIP", 2) + "2");
    fake::put_file_on_disk('A', 2, "\\MVAR0001.ZIP", volume_header("OTHER.ZIP", 2) + "other");
    fake::put_file_on_disk('A', 3, "\\MVAR0001.ZIP", volume_header("MVARC.ZIP", 3) + "3");
    fake::put_file_on_disk('A', 1, "\\MVAR0002.ZIP", volume_header("MVARC.ZIP", -1) + "L");
    std::vector<int> asked;
    std::vector<bool> way_out;  // the platform told, at each key, that no key leaves the prompt
    user::before_each_key([&] {
        asked.push_back(user::disk_asked_for());
        way_out.push_back(fake::way_out_shown());
        static const int answers[] = {2, 3, 1};  // another file's volume, volume 3, the right one
        fake::change_disk('A', answers[std::min<size_t>(asked.size() - 1, 2)]);
    });
    fake::push_keys({bios_keys::ENTER, bios_keys::ENTER, bios_keys::ENTER});
    EXPECT_EQ(copy("A:\\MVARC.ZIP", "C:\\MORVA", 1), 1);
    // Disk 1 has been taken out: volume 2 and the last lie on disk 2 (index 1).
    EXPECT_EQ(asked, (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(way_out, (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(fake::way_out_shown());  // the right disk took the prompt away
    EXPECT_EQ(times_prompt_drawn(), 1);
    EXPECT_EQ(count_of(fake::char_out_bytes(), '\x07'), 3);
    EXPECT_EQ(fake::file_bytes("C:\\MORVA\\MVARC.ZIP"), "12L");
}

TEST_F(CopyEntry, FirstVolumeHeadedLastIsTheWholeFile) {
    // With -1 in the first header there is nothing to follow. No key is queued, because no disk
    // has to be asked for.
    fake::put_file_on_disk('A', 0, "\\MVARC.ZIP", volume_header("MVARC.ZIP", -1) + "all of it");
    EXPECT_EQ(copy("A:\\MVARC.ZIP", "C:\\MORVA", 1), 1);
    EXPECT_EQ(fake::file_bytes("C:\\MORVA\\MVARC.ZIP"), "all of it");
    EXPECT_EQ(progress_row, 4);
}

// The line is drawn ahead of a chunk of data, so a file without data never gets one. The row is
// still used up, once for each file, and the counter goes from 3 to 5.
TEST_F(CopyEntry, AnEmptyVolumeDrawsNoLineYetTakesARow) {
    fake::put_file_on_disk('A', 0, "\\MVARC.ZIP", volume_header("MVARC.ZIP", -1));
    fake::put_file_on_disk('A', 0, "\\EMPTY.TXT", "");
    EXPECT_EQ(copy("A:\\MVARC.ZIP", "C:\\MORVA", 1), 1);
    EXPECT_EQ(copy("A:\\EMPTY.TXT", "C:\\MORVA", 0), 1);
    EXPECT_EQ(fake::file_bytes("C:\\MORVA\\MVARC.ZIP"), "");
    EXPECT_EQ(fake::file_bytes("C:\\MORVA\\EMPTY.TXT"), "");
    EXPECT_EQ(progress_row, 5);
    EXPECT_EQ(progress_line(12), "");
    EXPECT_EQ(progress_line(13), "");
}

TEST_F(CopyEntry, FirstFileMissingAsksForDiskOne) {
    fake::put_file_on_disk('A', 1, "\\INSTALL.EXE", "program");
    std::vector<int> asked;
    user::before_each_key([&] {
        asked.push_back(user::disk_asked_for());
        fake::change_disk('A', 1);
    });
    fake::push_keys({bios_keys::ENTER});
    EXPECT_EQ(copy("A:\\INSTALL.EXE", "C:\\MORVA", 0), 1);
    // The first file is asked for as disk 1, wherever it really lies; here the user finds it on
    // the disk with index 1.
    EXPECT_EQ(asked, std::vector<int>{1});
}

TEST_F(CopyEntry, TheProgressLineNeverShowsMoreThan45Characters) {
    // Eight full chunks, and a dot after each but the last, make the seven dots below.
    fake::put_file_on_disk('A', 0, "\\INSTALL.EXE", std::string(64000 * 8, 'x'));
    const char* dest = "C:\\GAMES\\ADVENTUR\\NIGHT\\MORVA";
    EXPECT_EQ(copy("A:\\INSTALL.EXE", dest, 0), 1);
    // Columns 26 to 70 hold the first 45 of the line's 55 characters (seven dots); the
    // window's interior goes on blank.
    std::string line = std::string("A:\\INSTALL.EXE \xCD\xCD\x10 ") + dest + ".......";
    // Compared as raw screen bytes, so the arrow is CDh CDh 10h here and not UTF-8. The 49 cells
    // are the 45 of the line and four blanks in columns 71 to 74.
    EXPECT_EQ(fake::page_text(PROGRESS_PAGE)[12].substr(26, 49), line.substr(0, 45) + "    ");
    EXPECT_EQ(fake::cell_character(PROGRESS_PAGE, 75, 12), 0xBA);  // the frame is untouched
}

TEST_F(CopyEntry, NoOutputFileBeforeTheSourceIsOpen) {
    // Starts as true, so the test also fails if the prompt never comes and the callback never
    // runs.
    bool output_while_asked = true;
    user::before_each_key([&] {
        output_while_asked = fake::file_exists("C:\\MORVA\\INSTALL.EXE");
        // Puts the missing file on the disk, so that the attempt after the key succeeds.
        fake::put_file_on_disk('A', 0, "\\INSTALL.EXE", "program");
    });
    fake::push_keys({bios_keys::ENTER});
    EXPECT_EQ(copy("A:\\INSTALL.EXE", "C:\\MORVA", 0), 1);
    EXPECT_FALSE(output_while_asked) << "an empty copy stood there while the disk was asked for";
    EXPECT_EQ(fake::file_bytes("C:\\MORVA\\INSTALL.EXE"), "program");
}

TEST_F(CopyEntry, TheRootAsDestination) {
    fake::put_file_on_disk('A', 0, "\\INSTALL.EXE", "program");
    platform::dir_make("C:\\OTHER");
    // C: is left in another directory, so a copier that did not go to the root would put the file
    // there.
    platform::dir_change("C:\\OTHER");
    EXPECT_EQ(copy("A:\\INSTALL.EXE", "C:\\", 0), 1);
    EXPECT_EQ(fake::file_bytes("C:\\INSTALL.EXE"), "program");
    EXPECT_FALSE(fake::file_exists("C:\\OTHER\\INSTALL.EXE"));
}

// The destination is the disk's own directory, however it is spelt: nothing is created or
// cut, every file on the disk keeps its bytes, and the copy stops with its reason.
TEST_F(CopyEntry, TheOutputIsNeverTheFileBeingRead) {
    struct Case {
        const char* source;
        const char* dest;
        const char* source_directory;
    };
    for (const Case& c : {Case{"A:\\MVARC.ZIP", "A:\\", "A:\\"}, Case{"A:\\SUB\\MVARC.ZIP", "a:\\sub", "A:\\SUB"},
                          Case{"A:\\SUB\\MVARC.ZIP", "A:\\SUB\\", "A:\\SUB"}}) {
        SCOPED_TRACE(c.dest);
        SetUp();
        const std::string volume = volume_header("MVARC.ZIP", -1) + std::string(70000, 'v');
        fake::put_file_on_disk('A', 0, std::string(c.source).substr(2), volume);
        fake::push_keys({bios_keys::ENTER});
        EXPECT_EQ(copy(c.source, c.dest, 1), 0);
        EXPECT_EQ(fake::file_bytes(c.source), volume);
        EXPECT_EQ(fake::dir_list(c.source_directory).size(), 1u);
        EXPECT_EQ(fake::call_count(fake::Service::file_create), 0);
        const std::string message = "Error : destination and source are the same, halting.";
        EXPECT_EQ(row_text(PROGRESS_PAGE, 12).substr(0, message.size() + 1), message + " ");
        EXPECT_EQ(fake::cell_attribute(PROGRESS_PAGE, 10, 12), 0x14);
        EXPECT_EQ(skip_configuration, 1);
        EXPECT_EQ(fake::char_out_bytes(), "\x07");
        EXPECT_EQ(fake::open_file_count(), 0);
        EXPECT_EQ(progress_row, 3);
    }
}

// The probe that shows one directory under two drive letters: a name that only one side
// holds already shows them apart; one that both hold is passed over for the next; the
// probe made is gone again, and a probe left from before is not touched.
TEST_F(CopyEntry, TheProbeForOneDirectoryUnderTwoNames) {
    struct Case {
        const char* what;
        std::vector<const char*> left_before;  // probes lying there already
        int creates;                           // the probe's and the output's
    };
    for (const Case& c : {
             Case{"none there", {}, 2},
             Case{"one in the destination only", {"C:\\MORVA\\MVPROBE0.$$$"}, 1},
             Case{"one in the source only", {"A:\\MVPROBE0.$$$"}, 1},
             Case{"one in both", {"C:\\MORVA\\MVPROBE0.$$$", "A:\\MVPROBE0.$$$"}, 2},
         }) {
        SCOPED_TRACE(c.what);
        SetUp();
        fake::put_file_on_disk('A', 0, "\\INSTALL.EXE", "program");
        for (const char* path : c.left_before) fake::put_file(path, "left from before");
        EXPECT_EQ(copy("A:\\INSTALL.EXE", "C:\\MORVA", 0), 1);
        EXPECT_EQ(fake::file_bytes("C:\\MORVA\\INSTALL.EXE"), "program");
        EXPECT_EQ(fake::call_count(fake::Service::file_create), c.creates);
        for (const char* path : c.left_before) EXPECT_EQ(fake::file_bytes(path), "left from before");
        // Nothing else stays: the probe made is gone.
        for (const std::string directory : {"C:\\MORVA", "A:"}) {
            std::vector<std::string> expected = {"INSTALL.EXE"};
            for (const std::string path : c.left_before)
                if (path.rfind(directory + "\\", 0) == 0) expected.push_back(path.substr(directory.size() + 1));
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(fake::dir_list(directory == "A:" ? "A:\\" : directory), expected) << directory;
        }
    }
}

// Every failure: the reason in red on blue on the progress row, a bell, a key, and
// skip_configuration set; the copy buffer is given back and no file stays open.
struct FailureCase {
    const char* what;
    // Sets up the fault after the fixture and the source file are ready. The lambdas capture
    // nothing and so convert to plain function pointers.
    void (*arrange)();
    const char* dest;
    // Compared with the beginning of the row only, so whatever stands behind the message does not
    // matter.
    const char* message;
    bool output_left;  // the output file exists afterwards
};

const FailureCase failures[] = {
    {"no memory for the copy buffer", [] { fake::set_memory_available(3999); }, "C:\\MORVA",
     "Error : not enough memory, halting.", false},
    {"a destination drive that cannot be selected", [] {}, "Q:\\MORVA",
     "Error in destination drive specification, halting.", false},
    {"an output file that cannot be created",
     [] { fake::fail_call(fake::Service::file_create, 1, platform::ERROR_ACCESS_DENIED, 0); }, "C:\\MORVA",
     "Error : unable to open output file, halting", false},
    {"a read that fails", [] { fake::fail_call(fake::Service::file_read_far, 2, 21); }, "C:\\MORVA",
     "Error : unable to read from the disk, halting.", false},
    {"a read that yields no bytes", [] { fake::reads_stop_after(fake::Service::file_read_far, COPY_BUFFER_SIZE); }, "C:\\MORVA",
     "Error : unable to read from the disk, halting.", false},
    {"a full disk", [] { fake::limit_writes('C', 100000); }, "C:\\MORVA",
     "Error : unable to write output file, halting.", false},
};

TEST_F(CopyEntry, EachFailureStopsTheInstallationOnTheProgressRow) {
    for (const FailureCase& c : failures) {
        SCOPED_TRACE(c.what);
        // Runs the setup again for each case, so that neither a fault set for the last one nor its
        // message or row counter carries over.
        SetUp();
        fake::put_file_on_disk('A', 0, "\\MVARC.ZIP", volume_header("MVARC.ZIP", -1) + std::string(200000, 'z'));
        c.arrange();
        // The single key answers the error message; a disk prompt would use it up and leave the
        // message without one.
        fake::push_keys({bios_keys::ENTER});
        EXPECT_EQ(copy("A:\\MVARC.ZIP", c.dest, 1), 0);
        EXPECT_EQ(skip_configuration, 1);
        EXPECT_EQ(row_text(PROGRESS_PAGE, 12).substr(0, std::strlen(c.message)), c.message);
        EXPECT_EQ(fake::cell_attribute(PROGRESS_PAGE, 10, 12), 0x14);
        EXPECT_EQ(fake::char_out_bytes(), "\x07");
        EXPECT_EQ(fake::keys_left(), 0u);
        // A failure does not use up its row, so the counter stays at its starting value.
        EXPECT_EQ(progress_row, 3);
        EXPECT_EQ(fake::file_exists("C:\\MORVA\\MVARC.ZIP"), c.output_left);
        EXPECT_EQ(fake::open_file_count(), 0);
    }
}

// The text memory behind page 2's 2000 cells: the rest of its 4096 bytes and page 3.
std::vector<uint8_t> memory_past_the_progress_page() {
    // An 80 by 25 page uses 4000 of its 4096 bytes, so the range runs from 2 * 4096 + 4000 = 12192
    // up to 16383: 96 spare bytes and the 4096 of page 3.
    std::vector<uint8_t> bytes;
    for (uint32_t offset = PROGRESS_PAGE * 4096 + 4000; offset < 4 * 4096; ++offset)
        bytes.push_back(platform::text_peek(static_cast<uint16_t>(offset)));
    return bytes;
}

TEST_F(CopyEntry, AFailureOnARowPastThePageIsShownOnItsLastRow) {
    // Row 3 is screen row 12, so 40 would be row 49, far below the last row, 24.
    progress_row = 40;  // a distribution of very many volumes
    fake::set_memory_available(10);
    fake::push_keys({bios_keys::ENTER});
    std::vector<uint8_t> before = memory_past_the_progress_page();
    // The source is not on the disk, yet the memory error is what appears: the buffer is obtained
    // before the file is opened.
    EXPECT_EQ(copy("A:\\MVARC.ZIP", "C:\\MORVA", 1), 0);
    // The message has 35 characters. The picture is UTF-8, and the 36th byte begins a multi-byte
    // character, so the cell behind the message still shows what the page held there.
    EXPECT_EQ(row_text(PROGRESS_PAGE, 24).substr(0, 36), "Error : not enough memory, halting.\xE2");
    EXPECT_EQ(memory_past_the_progress_page(), before);
}

TEST_F(CopyEntry, ProgressLinesPastThePageAreNotDrawn) {
    // The first row that does not fit: 16 stands for screen row 25, and the page ends at row 24.
    progress_row = 16;
    fake::put_file_on_disk('A', 0, "\\INSTALL.EXE", "program");
    std::vector<uint8_t> before = memory_past_the_progress_page();
    std::vector<std::string> page_before = fake::page_text(PROGRESS_PAGE);
    EXPECT_EQ(copy("A:\\INSTALL.EXE", "C:\\MORVA", 0), 1);
    // The counter goes on although nothing is drawn, and the copy itself succeeds.
    EXPECT_EQ(progress_row, 17);
    EXPECT_EQ(memory_past_the_progress_page(), before);
    EXPECT_EQ(fake::page_text(PROGRESS_PAGE), page_before);
}

}  // namespace
