// Drives given FAT floppy images: read through mtools, read-only, changed like folders,
// and never a way out of their place for a name a hand-made image holds.
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/host_platform.h"
#include "platform/platform.h"
#include "tests/support/temporary_folder.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// A file that cannot be opened reads as an empty string, with no error.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Missing parent folders are made and an existing file is replaced. The stream is a temporary, so
// the file is complete and closed when the statement ends, before a shell command reads it.
void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The command goes through the shell, and any exit status but 0 counts as failure.
bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Every file and folder under `top`, as paths relative to it.
std::vector<std::string> tree(const fs::path& top) {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(top)) out.push_back(fs::relative(entry.path(), top));
    // The order of directory iteration is unspecified; sorting lets the result be compared with a
    // fixed list.
    std::sort(out.begin(), out.end());
    return out;
}

// Gives the text or "<error N>", so a single comparison covers both what a file holds and why it
// cannot be opened. At most 256 bytes are read, and a failed read gives an empty string.
std::string read_dos_file(const char* path) {
    Result opened = file_open(path, OPEN_READ);
    if (!opened.ok()) return "<error " + std::to_string(opened.error) + ">";
    char buffer[256];
    Result got = file_read(opened.value, buffer, sizeof buffer);
    file_close(opened.value);
    return std::string(buffer, got.ok() ? got.value : 0);
}

// Drives are configured through environment variables and looked up from the working folder, both
// shared by the whole process. SetUp therefore saves or clears them and TearDown puts things back.
// A test sets MORVA_DRIVE_A itself and then calls host::load_drive_map(), since the variables take
// effect only when they are read there.
class FloppyImage : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip comes before anything is changed. TearDown runs for a skipped test too, and
        // knows by the empty `root` that there is nothing to undo.
        if (!run("command -v mformat > /dev/null && command -v mdir > /dev/null")) GTEST_SKIP() << "no mtools";
        folder.emplace("morva-image-test");
        root = folder->path();
        previous = fs::current_path();
        fs::current_path(root);
        fs::create_directories(root / "tmp");
        saved_tmpdir = getenv("TMPDIR") ? getenv("TMPDIR") : "";
        // Images are read into folders below TMPDIR; pointing it into the test's own folder lets
        // the tests see what is made there and what is removed.
        setenv("TMPDIR", (root / "tmp").c_str(), 1);
        // Settings inherited from the environment that started the tests would otherwise add
        // drives or mark them read-only.
        for (char letter = 'A'; letter <= 'Z'; ++letter)
            for (const char* prefix : {"MORVA_DRIVE_", "MORVA_DISK_", "MORVA_CWD_", "MORVA_READ_ONLY_"})
                unsetenv((std::string(prefix) + letter).c_str());
        setenv("MORVA_CURRENT_DRIVE", "A", 1);
        setenv("MORVA_DRIVE_C", (root / "hd").c_str(), 1);
        fs::create_directories(root / "hd");
    }
    void TearDown() override {
        if (root.empty()) return;
        unsetenv("MORVA_DRIVE_A");
        unsetenv("MORVA_READ_ONLY_A");
        unsetenv("MORVA_CURRENT_DRIVE");
        unsetenv("MORVA_DRIVE_C");
        // Reading the map again with A: unset removes the folders its images were read into, so it
        // has to happen while the test's folder still exists.
        host::load_drive_map();
        if (saved_tmpdir.empty()) unsetenv("TMPDIR"); else setenv("TMPDIR", saved_tmpdir.c_str(), 1);
        // Leaves the test's folder before it is deleted, so that the process does not stay in a
        // folder that is gone.
        fs::current_path(previous);
        folder.reset();
    }

    // A 1.44M image holding `files` (path on the image = text), made with mtools.
    fs::path image(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
        // Each text goes through the same source.tmp, which is overwritten for the next file and
        // stays in `root` afterwards. The paths stand in single quotes in the shell commands, so
        // they must not contain one.
        fs::path img = root / name;
        EXPECT_TRUE(run("mformat -C -f 1440 -i '" + img.string() + "' ::"));
        for (const auto& [path, text] : files) {
            fs::path source = root / "source.tmp";
            write_file(source, text);
            fs::path dir;
            // Makes the parent folders from the top down: for SUB/INNER/FILE.TXT first SUB, then
            // SUB/INNER. The result is not checked, because a folder may be there from an earlier
            // file; one that is really missing shows when mcopy fails.
            for (const fs::path& part : fs::path(path).parent_path()) {
                dir /= part;
                run("mmd -D s -i '" + img.string() + "' '::/" + dir.string() + "' 2> /dev/null");
            }
            EXPECT_TRUE(run("mcopy -i '" + img.string() + "' '" + source.string() + "' '::/" + path + "'")) << path;
        }
        return img;
    }

    // Rewrites an 11-byte short name in the image's directory, as a hand-made image has it.
    void patch_short_name(const fs::path& img, const std::string& from, const std::string& to) {
        // Names are in directory form, eight characters and three of extension, padded with spaces
        // and without a dot: AAAAAAAA.TXT is stored as AAAAAAAATXT. As many bytes are replaced as
        // `to` holds, so nothing behind them moves.
        std::string bytes = read_file(img);
        size_t at = bytes.find(from);
        ASSERT_NE(at, std::string::npos);
        bytes.replace(at, to.size(), to);
        std::ofstream(img, std::ios::binary) << bytes;
    }

    // A:\MVARC.ZIP holds "volume one": no request changes anything on the drive.
    void expect_nothing_on_a_changes() {
        // The requests run while the array is being filled, in the order written and before the
        // first check. One that wrongly succeeds can therefore change the result of those after
        // it.
        struct Change {
            const char* what;
            Result result;
        } changes[] = {
            {"create a new file", file_create("A:\\NEW.TXT")},
            {"create over a file", file_create("A:\\MVARC.ZIP")},
            {"open for writing", file_open("A:\\MVARC.ZIP", OPEN_READ_WRITE)},
            {"open for writing only", file_open("A:\\MVARC.ZIP", OPEN_WRITE)},
            {"delete", file_delete("A:\\MVARC.ZIP")},
            {"rename", file_rename("A:\\MVARC.ZIP", "A:\\OTHER.ZIP")},
            {"make a directory", dir_make("A:\\NEWDIR")},
        };
        for (const Change& c : changes) EXPECT_EQ(c.result.error, ERROR_ACCESS_DENIED) << c.what;
        EXPECT_EQ(read_dos_file("A:\\MVARC.ZIP"), "volume one");
    }

    // Optional, so that no folder is made for a skipped test and TearDown decides when it is
    // deleted.
    std::optional<TemporaryFolder> folder;
    fs::path root, previous;
    std::string saved_tmpdir;
};

TEST_F(FloppyImage, ItsFilesAreReadAsADisksAndNothingOnItChanges) {
    fs::path img = image("disk1.img", {{"MVARC.ZIP", "volume one"}, {"SUB/INNER.TXT", "inner"},
                                       {"Long Name.txt", "long"}});
    const std::string before = read_file(img);
    setenv("MORVA_DRIVE_A", img.c_str(), 1);
    ASSERT_EQ(host::load_drive_map(), "");
    EXPECT_EQ(drive_current(), 0);
    EXPECT_EQ(read_dos_file("A:\\MVARC.ZIP"), "volume one");
    EXPECT_EQ(read_dos_file("a:\\sub\\inner.txt"), "inner");
    FoundFile found;
    EXPECT_FALSE(find_first("A:\\LONGNA~1.TXT", 0, &found).ok())
        << "a long name that is no DOS name is invisible, as on a folder";

    expect_nothing_on_a_changes();
    EXPECT_EQ(read_file(img), before) << "the image is only read";

    bool inherited = false;
    // The mark has to be passed on because a child is given the folder the image was read into,
    // which by itself would look like any writable folder.
    for (const std::string& e : host::mapping_environment()) inherited |= e == "MORVA_READ_ONLY_A=1";
    EXPECT_TRUE(inherited) << "a child keeps the drive read-only";
}

TEST_F(FloppyImage, AFolderMarkedReadOnlyIsKeptAsAnImageIs) {
    // As a child program gets a drive its parent read from images.
    write_file(root / "disk1" / "MVARC.ZIP", "volume one");
    // A relative name, found because SetUp made `root` the working folder.
    setenv("MORVA_DRIVE_A", "disk1", 1);
    setenv("MORVA_READ_ONLY_A", "1", 1);
    ASSERT_EQ(host::load_drive_map(), "");
    expect_nothing_on_a_changes();
    EXPECT_EQ(tree(root / "disk1"), std::vector<std::string>{"MVARC.ZIP"});
}

TEST_F(FloppyImage, DisksChangeAsFoldersDoAndTheNoteNamesTheImage) {
    fs::path one = image("disk1.img", {{"MVARC.ZIP", "1"}});
    fs::path two = image("disk2.img", {{"MVAR0001.ZIP", "2"}});
    fs::create_directories(root / "disk3");
    write_file(root / "disk3" / "MVAR0002.ZIP", "3");
    // A colon separates the disks of a drive, and images and folders may be mixed. The first one
    // is in the drive at the start, so the file on the second is not found until the disks are
    // changed.
    setenv("MORVA_DRIVE_A", (one.string() + ":" + two.string() + ":disk3").c_str(), 1);
    ASSERT_EQ(host::load_drive_map(), "");
    EXPECT_EQ(read_dos_file("A:\\MVAR0001.ZIP"), "<error 2>");
    std::string note = host::change_disks();
    // The note counts disks from 1.
    EXPECT_NE(note.find("A: disk 2 of 3 (" + two.string() + ")"), std::string::npos) << note;
    EXPECT_EQ(read_dos_file("A:\\MVAR0001.ZIP"), "2");
    host::change_disks();
    EXPECT_EQ(read_dos_file("A:\\MVAR0002.ZIP"), "3");
    EXPECT_TRUE(file_create("A:\\NEW.TXT").error == ERROR_ACCESS_DENIED)
        << "a drive given any image is read-only as a whole";
}

TEST_F(FloppyImage, NamesOfAHandMadeImageStayInsideItsPlace) {
    fs::path img = image("evil.img", {{"AAAAAAAA.TXT", "dots"}, {"BBBBBBBB.TXT", "slash"}, {"CCCCCCCC.TXT", "dotdot"}});
    // The image is made with ordinary unique names, which the tools accept and the search can
    // find, and these are then overwritten in place. Each new name is exactly 11 bytes: "..\..\ZZ"
    // fills the eight of the name and TXT is the extension.
    patch_short_name(img, "AAAAAAAATXT", "..         ");
    patch_short_name(img, "BBBBBBBBTXT", "..\\..\\ZZTXT");
    patch_short_name(img, "CCCCCCCCTXT", "../../ZZTXT");  // listed as ../../ZZ.TXT
    setenv("MORVA_DRIVE_A", img.c_str(), 1);
    host::load_drive_map();
    std::vector<std::string> outside = tree(root);
    std::vector<std::string> expected;
    for (const std::string& p : outside)
        if (p.rfind("tmp/", 0) != 0) expected.push_back(p);
    for (const char* stray : {"TXT", "ZZ.TXT", "..TXT"}) {
        EXPECT_FALSE(fs::exists(root / stray)) << stray;
        EXPECT_FALSE(fs::exists(root / "tmp" / stray)) << stray;
    }
    // Whatever the image holds lands below the one folder it was read into.
    std::vector<std::string> in_tmp = tree(root / "tmp");
    // With nothing read in, the loop below would pass without checking a thing.
    ASSERT_FALSE(in_tmp.empty());
    // The list is sorted, so its first entry begins with the folder made for the image, and every
    // other entry must begin with the same name.
    std::string top = in_tmp.front().substr(0, in_tmp.front().find('/'));
    for (const std::string& p : in_tmp) EXPECT_EQ(p.rfind(top, 0), 0u) << p;
    EXPECT_EQ(expected, (std::vector<std::string>{"evil.img", "hd", "source.tmp", "tmp"}));
}

TEST_F(FloppyImage, WhatCannotBeReadIsReportedAndTheRestStillHolds) {
    write_file(root / "not-an-image.img", "this is text, not a FAT floppy");
    fs::path good = image("disk1.img", {{"MVARC.ZIP", "1"}});
    // The two that cannot be read take no place in the drive: the third is found there at once,
    // without a change of disks.
    setenv("MORVA_DRIVE_A", ("not-an-image.img:missing.img:" + good.string()).c_str(), 1);
    std::string complaints = host::load_drive_map();
    EXPECT_NE(complaints.find("MORVA_DRIVE_A: cannot read floppy image not-an-image.img: "), std::string::npos)
        << complaints;
    EXPECT_NE(complaints.find("MORVA_DRIVE_A: no folder or floppy image missing.img"), std::string::npos)
        << complaints;
    EXPECT_EQ(read_dos_file("A:\\MVARC.ZIP"), "1");
}

TEST_F(FloppyImage, ADirectoryLeadingBackIntoItselfIsReportedNotFollowedForEver) {
    // INNER's entry in SUB is given SUB's own first cluster, as on a damaged disk; empty,
    // mdir lists the two for ever, and with a file in INNER it crashes.
    for (bool with_file : {false, true}) {
        SCOPED_TRACE(with_file ? "with a file" : "empty");
        fs::path img = image(with_file ? "loop2.img" : "loop1.img", {{"SUB/INNER/FILE.TXT", "x"}});
        // An empty INNER is made by deleting the file again, since image() creates folders only on
        // the way to a file.
        if (!with_file) {
            ASSERT_TRUE(run("mdel -i '" + img.string() + "' ::/SUB/INNER/FILE.TXT"));
        }
        std::string bytes = read_file(img);
        // A directory entry starts with the 11-byte name, followed by the attribute byte, where
        // 0x10 marks a directory.
        size_t sub = bytes.find("SUB        \x10");
        size_t inner = bytes.find("INNER      \x10");
        ASSERT_NE(sub, std::string::npos);
        ASSERT_NE(inner, std::string::npos);
        // The first cluster is a two-byte field at offset 26 of the 32-byte entry. With SUB's
        // number in it, opening INNER shows SUB's entries again, INNER among them.
        bytes.replace(inner + 26, 2, bytes.substr(sub + 26, 2));
        std::ofstream(img, std::ios::binary) << bytes;
        setenv("MORVA_DRIVE_A", img.c_str(), 1);
        std::string complaints = host::load_drive_map();
        EXPECT_NE(complaints.find("MORVA_DRIVE_A: cannot read floppy image " + img.string() + ": "), std::string::npos)
            << complaints;
        EXPECT_NE(complaints.find("(a damaged image?)"), std::string::npos) << complaints;
    }
}

// An image is used whole or not at all: a file that comes out shorter than its entry
// says (a damaged image, or no room where the image is read into) refuses the image, with
// a word naming it, and nothing of it is left in use or on disk.
TEST_F(FloppyImage, AnImageThatCannotComeOutWholeIsRefusedByName) {
    struct Case {
        const char* what;
        void (*damage)(const fs::path& img);  // done to the image before it is read
        rlim_t room;                          // the largest file that may be written
        const char* says;
    };
    const Case cases[] = {
        {"an entry that lists more bytes than its clusters hold",
         [](const fs::path& img) {
             std::string bytes = read_file(img);
             size_t entry = bytes.find("BIG     BIN");
             ASSERT_NE(entry, std::string::npos);
             bytes.replace(entry + 28, 4, std::string("\xE0\x93\x04\x00", 4));  // 300,000
             std::ofstream(img, std::ios::binary) << bytes;
         },
         RLIM_INFINITY, "BIG.BIN came out as 3072 of the 300000 bytes the image lists"},
        {"no room where it is read into", [](const fs::path&) {}, 2048, "mcopy: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path img = image("disk1.img", {{"MVARC.ZIP", "volume one"}, {"BIG.BIN", std::string(3000, 'b')}});
        c.damage(img);
        setenv("MORVA_DRIVE_A", img.c_str(), 1);
        rlimit before{};
        getrlimit(RLIMIT_FSIZE, &before);
        rlimit room = before;
        room.rlim_cur = c.room;
        setrlimit(RLIMIT_FSIZE, &room);  // for mcopy, which inherits it; the program ignores SIGXFSZ
        std::string complaints = host::load_drive_map();
        setrlimit(RLIMIT_FSIZE, &before);
        EXPECT_NE(complaints.find("MORVA_DRIVE_A: cannot read floppy image " + img.string() + ": "), std::string::npos)
            << complaints;
        EXPECT_NE(complaints.find(c.says), std::string::npos) << complaints;
        EXPECT_NE(read_dos_file("A:\\MVARC.ZIP"), "volume one") << "no disk of a short copy is in the drive";
        for (const std::string& p : tree(root / "tmp")) EXPECT_EQ(p.find('/'), std::string::npos) << p;
    }
}

// A name that is no DOS name (here one with a '/' in it, which mtools lists as if it were
// a path) is left out, as a Linux file that is no DOS name is invisible: the rest of the
// image is read.
TEST_F(FloppyImage, ANameThatIsNoDosNameIsLeftOutNotTheWholeImage) {
    fs::path img = image("odd.img", {{"GOOD.TXT", "good"}, {"BBBBBBBB.TXT", "odd"}, {"SUB/INNER.TXT", "inner"}});
    patch_short_name(img, "BBBBBBBBTXT", "AB/CD   TXT");
    setenv("MORVA_DRIVE_A", img.c_str(), 1);
    EXPECT_EQ(host::load_drive_map(), "");
    EXPECT_EQ(read_dos_file("A:\\GOOD.TXT"), "good");
    EXPECT_EQ(read_dos_file("A:\\SUB\\INNER.TXT"), "inner");
    EXPECT_EQ(read_dos_file("A:\\AB\\CD.TXT"), "<error 3>");
    FoundFile found;
    EXPECT_FALSE(find_first("A:\\AB*.*", 0, &found).ok());
}

// The folder the images are read into is absolute and has no ':' in it, whatever TMPDIR
// holds: child programs are handed it in a list that ':' separates, and mtools takes a
// name with ':' in its first part for one of its drives.
TEST_F(FloppyImage, TheFolderItIsReadIntoIsAbsoluteWhateverTmpdirHolds) {
    fs::create_directories(root / "a:b");
    for (const char* tmpdir : {"tmp", "a:b", "missing"}) {
        SCOPED_TRACE(tmpdir);
        setenv("TMPDIR", tmpdir, 1);
        setenv("MORVA_DRIVE_A", image("disk1.img", {{"MVARC.ZIP", "volume one"}}).c_str(), 1);
        ASSERT_EQ(host::load_drive_map(), "");
        EXPECT_EQ(read_dos_file("A:\\MVARC.ZIP"), "volume one");
        for (const std::string& entry : host::mapping_environment()) {
            if (entry.rfind("MORVA_DRIVE_A=", 0) != 0) continue;
            std::string folder = entry.substr(std::strlen("MORVA_DRIVE_A="));
            EXPECT_EQ(folder.front(), '/') << folder;
            EXPECT_EQ(folder.find(':'), std::string::npos) << folder;
        }
    }
    EXPECT_TRUE(fs::is_empty(root / "a:b"));
    unsetenv("MORVA_DRIVE_A");
    host::load_drive_map();
}

// The files of an image come out in a few mtools calls, not one a file: counted through
// an mcopy on PATH that notes each start.
TEST_F(FloppyImage, ManyFilesComeOutInAFewCopies) {
    const std::string real_mcopy = [] {
        std::string path;
        if (std::FILE* pipe = popen("command -v mcopy", "r")) {
            char line[4096];
            if (std::fgets(line, sizeof line, pipe)) path = line;
            pclose(pipe);
        }
        while (!path.empty() && path.back() == '\n') path.pop_back();
        return path;
    }();
    fs::path img = root / "many.img";
    ASSERT_TRUE(run("mformat -C -f 1440 -i '" + img.string() + "' ::"));
    for (int folder = 1; folder <= 3; ++folder)
        for (int file = 0; file < 300; ++file)
            write_file(root / "many" / ("D" + std::to_string(folder)) / ("F" + std::to_string(file) + ".TXT"),
                       std::to_string(folder * 1000 + file));
    ASSERT_TRUE(run("mcopy -s -i '" + img.string() + "' '" + (root / "many").string() + "'/D* ::/"));
    fs::path counting = root / "counting";
    write_file(counting / "mcopy", "#!/bin/sh\necho start >> '" + (root / "starts").string() + "'\nexec '" +
                                       real_mcopy + "' \"$@\"\n");
    fs::permissions(counting / "mcopy", fs::perms::owner_all);
    const std::string path = getenv("PATH");
    setenv("PATH", (counting.string() + ":" + path).c_str(), 1);
    setenv("MORVA_DRIVE_A", img.c_str(), 1);
    std::string complaints = host::load_drive_map();
    setenv("PATH", path.c_str(), 1);
    ASSERT_EQ(complaints, "");
    EXPECT_EQ(read_dos_file("A:\\D1\\F0.TXT"), "1000");
    EXPECT_EQ(read_dos_file("A:\\D3\\F299.TXT"), "3299");
    const std::string starts = read_file(root / "starts");
    EXPECT_EQ(std::count(starts.begin(), starts.end(), '\n'), 3) << "one mcopy a folder";
}

TEST_F(FloppyImage, TheFoldersItWasReadIntoGoWhenTheMappingIsReadAgain) {
    setenv("MORVA_DRIVE_A", image("disk1.img", {{"MVARC.ZIP", "1"}}).c_str(), 1);
    ASSERT_EQ(host::load_drive_map(), "");
    // Shows that the image was read into a folder here, so that the empty tree at the end means it
    // was removed.
    ASSERT_FALSE(tree(root / "tmp").empty());
    unsetenv("MORVA_DRIVE_A");
    host::load_drive_map();
    EXPECT_TRUE(tree(root / "tmp").empty());
}

}  // namespace
