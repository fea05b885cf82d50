// The Linux platform beyond the shared DOS table: the drive mapping from the environment,
// disk changes, the free-space figures, child programs through the stand-in interpreter,
// and dosshell's lookup as DOS does it.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/host_folders.h"
#include "platform/host/host_platform.h"
#include "platform/platform.h"
#include "tests/support/temporary_folder.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

void write_file(const fs::path& path, const std::string& text, bool executable = false) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    if (executable) fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A temporary tree, the Linux working directory inside it, no mapping in the environment.
class Host : public ::testing::Test {
protected:
    void SetUp() override {
        folder.emplace("morva-host");
        root = folder->path();
        previous = fs::current_path();
        fs::current_path(root);
        for (char letter = 'A'; letter <= 'Z'; ++letter)
            for (const char* prefix : {"MORVA_DRIVE_", "MORVA_DISK_", "MORVA_CWD_"})
                unsetenv((std::string(prefix) + letter).c_str());
        unsetenv("MORVA_CURRENT_DRIVE");
        unsetenv("COMSPEC");
    }
    void TearDown() override {
        set_child_console_sink(nullptr);
        fs::current_path(previous);
        unsetenv("COMSPEC");
        folder.reset();
    }
    std::string load() { return host::load_drive_map(); }
    std::string dir(uint8_t drive = 0) {
        char text[64];
        EXPECT_TRUE(dir_current(drive, text).ok());
        return text;
    }
    std::optional<TemporaryFolder> folder;
    fs::path root, previous;
};

TEST(FreeSpaceFigures, FitDosFunction36h) {
    struct Case {
        uint64_t free_bytes, total_bytes;
        FreeSpace figures;
    } cases[] = {
        {1457664, 1457664, {1, 2847, 512, 2847}},                      // a 1.44 MB floppy
        {8500000, 104857600, {4, 4150, 512, 51200}},                   // 100 MB disk, 8.5 MB free
        {500ull << 30, 1ull << 40, {64, 65535, 512, 65535}},           // capped at just under 2 GB
        {1 << 20, 1ull << 40, {64, 32, 512, 65535}},
        {0, 0, {1, 0, 512, 0}},
    };
    for (const Case& c : cases) {
        FreeSpace f = host::free_space_figures(c.free_bytes, c.total_bytes);
        EXPECT_EQ(f.sectors_per_cluster, c.figures.sectors_per_cluster) << c.total_bytes;
        EXPECT_EQ(f.free_clusters, c.figures.free_clusters) << c.total_bytes;
        EXPECT_EQ(f.bytes_per_sector, 512);
        EXPECT_EQ(f.total_clusters, c.figures.total_clusters) << c.total_bytes;
    }
}

// Copies of a folder chain share its open folders: one that walks on, up or down, must
// leave every other copy where it stood, with its folders still open.
TEST(FolderChain, ACopyThatMovesOnLeavesTheOthersWhereTheyStand) {
    TemporaryFolder folder("morva-chain");
    fs::create_directories(folder.path() / "SUB" / "DEEP");
    auto identity = [](int fd) {
        struct stat st {};
        return fstat(fd, &st) == 0 ? st.st_ino : ino_t{0};
    };
    auto open_folder = [](int at, const char* name) {
        return host::UniqueFd(openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC));
    };
    const ino_t root_inode = identity(open_folder(AT_FDCWD, folder.path().c_str()).get());
    host::FolderChain chain(folder.path().string(), open_folder(AT_FDCWD, folder.path().c_str()));
    chain.enter(open_folder(chain.fd(), "SUB"), "SUB");
    const ino_t sub_inode = identity(chain.fd());
    {
        host::FolderChain deeper = chain;
        deeper.enter(open_folder(deeper.fd(), "DEEP"), "DEEP");
        EXPECT_EQ(deeper.depth(), 3u);
        EXPECT_EQ(deeper.path(), folder.path().string() + "/SUB/DEEP");
        host::FolderChain up = chain;
        up.leave();
        EXPECT_TRUE(up.at_root());
        EXPECT_EQ(identity(up.fd()), root_inode);
        EXPECT_EQ(identity(deeper.fd_at(1)), sub_inode);  // the copy that went up closed nothing
    }
    EXPECT_EQ(chain.depth(), 2u);
    EXPECT_EQ(chain.path(), folder.path().string() + "/SUB");
    EXPECT_EQ(identity(chain.fd()), sub_inode);
    EXPECT_EQ(identity(chain.fd_at(0)), root_inode);
    host::FolderChain moved = std::move(chain);
    EXPECT_EQ(chain.fd(), -1);  // NOLINT: a chain moved from holds nothing
    EXPECT_EQ(identity(moved.fd()), sub_inode);
}

TEST(DosParameters, AreTheRunsAboveBlankInTheCommandTail) {
    const char* argv[] = {"unspool", "a b", "  c\t", "", "d"};
    EXPECT_EQ(host::dos_parameters(5, const_cast<char**>(argv)), (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST_F(Host, WithoutAMappingTheWorkingDirectoryIsDriveC) {
    EXPECT_EQ(load(), "");
    EXPECT_EQ(drive_current(), 2);
    EXPECT_EQ(dir(), "");
    write_file(root / "Here.Txt", "x");
    EXPECT_TRUE(file_open("C:\\HERE.TXT", OPEN_READ).ok());
    EXPECT_EQ(drive_free_space(1).sectors_per_cluster, 0xFFFF);
}

TEST_F(Host, TheDriveHoldingTheWorkingDirectoryIsCurrent) {
    fs::create_directories(root / "disk1" / "Sub");
    fs::create_directories(root / "disk2");
    fs::create_directories(root / "hd");
    setenv("MORVA_DRIVE_A", ((root / "disk1").string() + ":" + (root / "disk2").string()).c_str(), 1);
    setenv("MORVA_DRIVE_C", (root / "hd").c_str(), 1);
    fs::current_path(root / "disk1" / "Sub");
    EXPECT_EQ(load(), "");
    EXPECT_EQ(drive_current(), 0);
    EXPECT_EQ(dir(), "SUB");
    EXPECT_EQ(dir(3), "");
    EXPECT_EQ(host::current_linux_folder(), fs::canonical(root / "disk1" / "Sub").string());
}

// A program's input is known by the file's identity: another drive on the same folder or
// a second link reaches the same file; a copy is another file.
TEST_F(Host, OneFileByItsIdentityNotItsName) {
    fs::create_directories(root / "hd");
    write_file(root / "hd" / "Arc.Zip", "PK\5\6");
    fs::create_hard_link(root / "hd" / "Arc.Zip", root / "hd" / "LINK.ZIP");
    fs::copy_file(root / "hd" / "Arc.Zip", root / "hd" / "COPY.ZIP");
    setenv("MORVA_DRIVE_C", (root / "hd").c_str(), 1);
    setenv("MORVA_DRIVE_D", (root / "hd").c_str(), 1);
    write_file(root / "other" / "ARC.ZIP", "PK\5\6");
    setenv("MORVA_DRIVE_F", (root / "other").c_str(), 1);
    ASSERT_EQ(load(), "");
    EXPECT_TRUE(file_is_own_input("d:\\arc.zip", "C:\\ARC.ZIP"));
    EXPECT_FALSE(file_is_own_input("F:\\ARC.ZIP", "C:\\ARC.ZIP"));
    EXPECT_TRUE(file_is_own_input("LINK.ZIP", "ARC.ZIP"));
    EXPECT_FALSE(file_is_own_input("COPY.ZIP", "ARC.ZIP"));
    EXPECT_FALSE(file_is_own_input("NEW.ZIP", "ARC.ZIP"));
    // The same name in another folder is another file, unless it is a second link.
    write_file(root / "hd" / "SUB" / "ARC.ZIP", "PK\5\6");
    fs::create_hard_link(root / "hd" / "Arc.Zip", root / "hd" / "SUB" / "LINK.ZIP");
    EXPECT_FALSE(file_is_own_input("SUB\\ARC.ZIP", "ARC.ZIP"));
    EXPECT_FALSE(file_is_own_input("ARC.ZIP", "SUB\\ARC.ZIP"));
    EXPECT_FALSE(file_is_own_input("C:\\SUB\\ARC.ZIP", "D:\\ARC.ZIP"));
    EXPECT_TRUE(file_is_own_input("SUB\\LINK.ZIP", "ARC.ZIP"));
    EXPECT_TRUE(file_is_own_input("SUB\\LINK.ZIP", "D:\\SUB\\..\\ARC.ZIP"));
    // The running program, reached through a link of its own on a drive (a link in the
    // same file system as the program's).
    std::error_code failed;
    fs::path beside = fs::read_symlink("/proc/self/exe").parent_path() / "SELF.EXE";
    fs::remove(beside, failed);
    fs::create_hard_link("/proc/self/exe", beside, failed);
    if (failed) fs::create_hard_link(fs::read_symlink("/proc/self/exe"), beside, failed);
    ASSERT_FALSE(failed) << failed.message();
    setenv("MORVA_DRIVE_E", beside.parent_path().c_str(), 1);
    ASSERT_EQ(load(), "");
    EXPECT_TRUE(file_is_own_input("E:\\self.exe", nullptr));
    EXPECT_FALSE(file_is_own_input("C:\\ARC.ZIP", nullptr));
    fs::remove(beside);
}

TEST_F(Host, TheMappingIsHandedOnWhole) {
    fs::create_directories(root / "disk1" / "SUB");
    fs::create_directories(root / "disk2" / "SUB");
    fs::create_directories(root / "hd" / "MORVA");
    setenv("MORVA_DRIVE_A", ((root / "disk1").string() + ":" + (root / "disk2").string()).c_str(), 1);
    setenv("MORVA_DRIVE_C", (root / "hd").c_str(), 1);
    setenv("MORVA_CURRENT_DRIVE", "a", 1);
    ASSERT_EQ(load(), "");
    host::change_disks();
    ASSERT_TRUE(dir_change("A:\\SUB").ok());
    ASSERT_TRUE(dir_change("C:\\MORVA").ok());
    drive_select(2);
    std::vector<std::string> entries = host::mapping_environment();
    for (const std::string& e : entries) {
        size_t equals = e.find('=');
        setenv(e.substr(0, equals).c_str(), e.substr(equals + 1).c_str(), 1);
    }
    ASSERT_EQ(load(), "");
    EXPECT_EQ(drive_current(), 2);
    EXPECT_EQ(dir(1), "SUB");
    EXPECT_EQ(dir(3), "MORVA");
    write_file(root / "disk2" / "SUB" / "TWO.TXT", "2");
    EXPECT_TRUE(file_open("A:TWO.TXT", OPEN_READ).ok()) << "disk 2 stays in the drive";
}

TEST_F(Host, ComplaintsAboutTheMappingAreGivenBack) {
    setenv("MORVA_DRIVE_B", (root / "nothing").c_str(), 1);
    setenv("MORVA_CURRENT_DRIVE", "Q", 1);
    std::string complaints = load();
    EXPECT_NE(complaints.find("MORVA_DRIVE_B"), std::string::npos) << complaints;
    EXPECT_NE(complaints.find("MORVA_CURRENT_DRIVE"), std::string::npos) << complaints;
    EXPECT_EQ(drive_current(), 2);
}

TEST_F(Host, ChangingDisksWalksThroughTheFolders) {
    write_file(root / "d1" / "MVARC.ZIP", "1");
    write_file(root / "d2" / "mvar0001.zip", "2");
    fs::create_directories(root / "d1" / "SUB");
    setenv("MORVA_DRIVE_A", "d1:d2", 1);  // relative folders: from the working directory
    setenv("MORVA_CURRENT_DRIVE", "A", 1);
    ASSERT_EQ(load(), "");
    ASSERT_TRUE(dir_change("\\SUB").ok());
    EXPECT_EQ(file_open("A:\\MVAR0001.ZIP", OPEN_READ).error, ERROR_FILE_NOT_FOUND);
    std::string note = host::change_disks();
    EXPECT_NE(note.find("A: disk 2 of 2"), std::string::npos) << note;
    EXPECT_EQ(dir(), "") << "a disk just put in is read from its root";
    EXPECT_TRUE(file_open("A:\\MVAR0001.ZIP", OPEN_READ).ok());
    host::change_disks();
    EXPECT_TRUE(file_open("A:\\MVARC.ZIP", OPEN_READ).ok());
}

TEST_F(Host, FreeSpaceComesFromTheDisk) {
    ASSERT_EQ(load(), "");
    struct statvfs vfs;
    ASSERT_EQ(statvfs(root.c_str(), &vfs), 0);
    FreeSpace expected = host::free_space_figures(uint64_t(vfs.f_bavail) * vfs.f_frsize, uint64_t(vfs.f_blocks) * vfs.f_frsize);
    FreeSpace got = drive_free_space(3);
    EXPECT_EQ(got.sectors_per_cluster, expected.sectors_per_cluster);
    EXPECT_EQ(got.total_clusters, expected.total_clusters);
    EXPECT_NEAR(got.free_clusters, expected.free_clusters, 2);
}

TEST_F(Host, FileTimesAreLocalTime) {
    ASSERT_EQ(load(), "");
    Result h = file_create("STAMP.TXT");
    ASSERT_TRUE(h.ok());
    ASSERT_TRUE(file_set_time(h.value, 13 << 11 | 45 << 5 | 29, (1994 - 1980) << 9 | 6 << 5 | 21).ok());
    file_close(h.value);
    struct stat st;
    ASSERT_EQ(stat((root / "STAMP.TXT").c_str(), &st), 0);
    std::tm local{};
    localtime_r(&st.st_mtime, &local);
    EXPECT_EQ(local.tm_year, 94);
    EXPECT_EQ(local.tm_mon, 5);
    EXPECT_EQ(local.tm_mday, 21);
    EXPECT_EQ(local.tm_hour, 13);
    EXPECT_EQ(local.tm_min, 45);
    EXPECT_EQ(local.tm_sec, 58);
}

TEST_F(Host, NamesChangedBehindTheProgramsBackAreSeen) {
    // The platform keeps a folder's names between requests; another program's changes
    // must show at once all the same, in the drive's folder and in folders below it.
    fs::create_directories(root / "data" / "deep");
    ASSERT_EQ(load(), "");
    for (const char* dos_folder : {"\\", "\\DATA\\DEEP"}) {
        SCOPED_TRACE(dos_folder);
        ASSERT_TRUE(dir_change(dos_folder).ok());
        const fs::path here = dos_folder[1] ? root / "data" / "deep" : root;
        for (const char* name : {"ONE.TXT", "TWO.TXT"}) {
            Result h = file_create(name);  // a new name: the folder's names are read and kept
            ASSERT_TRUE(h.ok()) << name;
            file_close(h.value);
        }
        write_file(here / "later.txt", "later");
        Result h = file_open("LATER.TXT", OPEN_READ);
        ASSERT_TRUE(h.ok()) << "a name added by another program";
        file_close(h.value);
        fs::rename(here / "later.txt", here / "Moved.Txt");
        EXPECT_EQ(file_open("LATER.TXT", OPEN_READ).error, ERROR_FILE_NOT_FOUND);
        EXPECT_TRUE(file_open("MOVED.TXT", OPEN_READ).ok());
        ASSERT_TRUE(file_rename("MOVED.TXT", "BACK.TXT").ok());  // and the program's own changes
        EXPECT_EQ(file_open("MOVED.TXT", OPEN_READ).error, ERROR_FILE_NOT_FOUND);
        EXPECT_TRUE(fs::exists(here / "BACK.TXT"));
        fs::create_directory(here / "sub");
        EXPECT_TRUE(dir_change("SUB").ok());
    }
}

// Creating an existing name replaces what the file holds and nothing else: the file keeps
// its Linux name and its permissions, a second name of it sees the new bytes, and a handle
// of the program on it reads what the file holds now.
TEST_F(Host, CreatingAnExistingFileReplacesOnlyItsBytes) {
    ASSERT_EQ(load(), "");
    auto create_with = [](const char* name, const std::string& text) {
        Result h = file_create(name);
        if (!h.ok()) return h.error;
        file_write(h.value, text.data(), static_cast<uint16_t>(text.size()));
        file_close(h.value);
        return uint16_t{0};
    };
    auto mode_of = [](const fs::path& path) {
        struct stat st {};
        stat(path.c_str(), &st);
        return st.st_mode & 07777;
    };
    write_file(root / "Game.Dat", "old bytes, more of them");
    ASSERT_EQ(chmod((root / "Game.Dat").c_str(), 0640), 0);
    EXPECT_EQ(create_with("GAME.DAT", "new"), 0);
    EXPECT_EQ(read_file(root / "Game.Dat"), "new");
    EXPECT_FALSE(fs::exists(root / "GAME.DAT"));
    EXPECT_EQ(mode_of(root / "Game.Dat"), 0640u);

    write_file(root / "TWIN.DAT", "old bytes");
    fs::create_hard_link(root / "TWIN.DAT", root / "OTHER.DAT");
    EXPECT_EQ(create_with("TWIN.DAT", "new"), 0);
    EXPECT_EQ(read_file(root / "TWIN.DAT"), "new");
    EXPECT_EQ(read_file(root / "OTHER.DAT"), "old bytes");  // the file's other name keeps them

    std::string long_text(100000, 'x');
    write_file(root / "OPEN.DAT", long_text);
    Result reader = file_open("OPEN.DAT", OPEN_READ);
    ASSERT_TRUE(reader.ok());
    char got[512];
    ASSERT_EQ(file_read(reader.value, got, sizeof got).value, sizeof got);
    EXPECT_EQ(create_with("OPEN.DAT", "new"), 0);
    ASSERT_TRUE(file_seek(reader.value, 0, SEEK_FROM_START, nullptr).ok());
    Result again = file_read(reader.value, got, sizeof got);
    EXPECT_EQ(std::string(got, again.value), "new");
    file_close(reader.value);
    EXPECT_EQ(read_file(root / "OPEN.DAT"), "new");

    // A folder that gives new files a group of its own (set after the file was made; only
    // a user who may give the folder another group can set this up).
    write_file(root / "shared" / "MINE.DAT", "old bytes");
    const gid_t other_group = getegid() + 1;
    if (chown((root / "shared").c_str(), static_cast<uid_t>(-1), other_group) == 0) {
        ASSERT_EQ(chmod((root / "shared").c_str(), 02775), 0);
        EXPECT_EQ(create_with("SHARED\\MINE.DAT", "new"), 0);
        struct stat st {};
        stat((root / "shared" / "MINE.DAT").c_str(), &st);
        EXPECT_EQ(st.st_gid, getegid());
        EXPECT_EQ(read_file(root / "shared" / "MINE.DAT"), "new");
    }

    // A folder that keeps its names (not writable) still lets a writable file be replaced.
    write_file(root / "locked" / "KEPT.DAT", "old bytes");
    ASSERT_EQ(chmod((root / "locked").c_str(), 0555), 0);
    EXPECT_EQ(create_with("LOCKED\\KEPT.DAT", "new"), 0);
    EXPECT_EQ(read_file(root / "locked" / "KEPT.DAT"), "new");
    chmod((root / "locked").c_str(), 0755);
}

// A create over a file cuts it to nothing at once, as DOS does: each way of looking finds
// just the new bytes, and the file stays the same file, with its permissions.
TEST_F(Host, AFileCreatedOverShowsOnlyItsNewBytes) {
    ASSERT_EQ(load(), "");
    struct Look {
        const char* what;
        std::string (*look)(uint16_t handle);  // what it finds, the handle still open
        const char* finds;
    };
    const Look looks[] = {
        {"another handle reads it",
         [](uint16_t) {
             Result reader = file_open("BIG.DAT", OPEN_READ);
             char got[64];
             Result n = file_read(reader.value, got, sizeof got);
             file_close(reader.value);
             return std::string(got, n.value);
         },
         "new"},
        {"a listing gives its size",
         [](uint16_t) {
             FoundFile found{};
             return find_first("BIG.DAT", 0, &found).ok() ? std::to_string(found.size) : "none";
         },
         "3"},
        {"the handle seeks to the end",
         [](uint16_t h) {
             uint32_t end = 0;
             file_seek(h, 0, SEEK_FROM_END, &end);
             return std::to_string(end);
         },
         "3"},
        {"the handle reads back",
         [](uint16_t h) {
             file_seek(h, 0, SEEK_FROM_START, nullptr);
             char got[64];
             return std::string(got, file_read(h, got, sizeof got).value);
         },
         "new"},
        {"a program is run",
         [](uint16_t) {
             setenv("COMSPEC", "/bin/true", 1);
             run_command_interpreter("anything");
             return read_file("BIG.DAT");  // as the program found it
         },
         "new"},
        {"the handle is closed",
         [](uint16_t h) {
             file_close(h);
             return read_file("BIG.DAT");
         },
         "new"},
    };
    for (const Look& look : looks) {
        SCOPED_TRACE(look.what);
        write_file(root / "BIG.DAT", std::string(100, 'x'));
        ASSERT_EQ(chmod((root / "BIG.DAT").c_str(), 0640), 0);
        Result h = file_create("BIG.DAT");
        ASSERT_TRUE(h.ok());
        EXPECT_EQ(read_file(root / "BIG.DAT"), "");  // before a byte is written
        EXPECT_EQ(file_write(h.value, "new", 3).value, 3);
        EXPECT_EQ(look.look(h.value), look.finds);
        file_close(h.value);  // when the look has not
        struct stat after {};
        stat((root / "BIG.DAT").c_str(), &after);
        EXPECT_EQ(after.st_mode & 07777, 0640u);  // a new file, with the old one's permissions
        EXPECT_EQ(read_file(root / "BIG.DAT"), "new");
    }

    // A program that is running cannot be written over: the name gets a new file, and the
    // program runs on.
    fs::copy_file("/bin/sleep", root / "PROG.EXE");
    pid_t running = fork();
    if (running == 0) {
        execl((root / "PROG.EXE").c_str(), "PROG.EXE", "5", static_cast<char*>(nullptr));
        _exit(127);
    }
    const fs::path running_exe = "/proc/" + std::to_string(running) + "/exe";
    std::error_code unknown;
    for (int wait = 0; wait < 200 && fs::read_symlink(running_exe, unknown).filename() != "PROG.EXE"; ++wait)
        usleep(10000);  // until the child runs the copy
    ASSERT_EQ(fs::read_symlink(running_exe, unknown).filename(), "PROG.EXE");
    Result program = file_create("PROG.EXE");
    ASSERT_TRUE(program.ok());
    file_write(program.value, "new", 3);
    file_close(program.value);
    EXPECT_EQ(read_file(root / "PROG.EXE"), "new");
    kill(running, SIGKILL);
    waitpid(running, nullptr, 0);

    // The stamp a member is given before it is closed stays.
    write_file(root / "DATED.DAT", std::string(100, 'x'));
    Result h = file_create("DATED.DAT");
    ASSERT_TRUE(h.ok());
    file_write(h.value, "new", 3);
    const uint16_t time = 0x1234, date = 0x0A2B;  // 1985-01-11 02:17:40
    ASSERT_TRUE(file_set_time(h.value, time, date).ok());
    file_close(h.value);
    EXPECT_EQ(read_file(root / "DATED.DAT"), "new");
    Result again = file_open("DATED.DAT", OPEN_READ);
    uint16_t got_time = 0, got_date = 0;
    file_get_time(again.value, &got_time, &got_date);
    file_close(again.value);
    EXPECT_EQ(got_time, time);
    EXPECT_EQ(got_date, date);
}

// A program that ends, however it ends, with a file created over still open leaves the
// file with its new bytes only: none of the old ones after them.
TEST_F(Host, AFileCreatedOverHoldsOnlyItsNewBytesHoweverTheProgramEnds) {
    ASSERT_EQ(load(), "");
    struct Ending {
        const char* how;
        void (*end)();
        int signal;  // the child dies of it; 0: it exits with 0
    };
    const Ending endings[] = {
        {"exit", [] { std::exit(0); }, 0},
        {"interrupted", [] { raise(SIGINT); }, SIGINT},
        {"terminated", [] { raise(SIGTERM); }, SIGTERM},
        {"its output went away", [] { raise(SIGPIPE); }, SIGPIPE},
        {"a signal the program never names", [] { raise(SIGUSR1); }, SIGUSR1},
        {"killed outright", [] { raise(SIGKILL); }, SIGKILL},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.how);
        write_file(root / "BIG.DAT", std::string(200, 'x'));
        pid_t child = fork();
        if (child == 0) {
            Result h = file_create("BIG.DAT");
            if (!h.ok() || file_write(h.value, "new", 3).value != 3) _exit(3);
            ending.end();
            _exit(4);  // not reached
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (ending.signal) {
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), ending.signal);
        } else {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0);
        }
        EXPECT_EQ(read_file(root / "BIG.DAT"), "new");
    }
}

std::string sunk;
int sink_calls = 0;
void sink_into_string(const uint8_t* bytes, uint16_t count) {
    sunk.append(reinterpret_cast<const char*>(bytes), count);
    ++sink_calls;
}

TEST_F(Host, ChildrenRunInTheCurrentDirectoryWithTheMapping) {
    write_file(root / "hd" / "GAME" / "REPORT.EXE",
               "#!/bin/sh\npwd\necho \"$MORVA_CURRENT_DRIVE $MORVA_CWD_C $1\"\nexit 5\n", true);
    setenv("MORVA_DRIVE_C", (root / "hd").c_str(), 1);
    ASSERT_EQ(load(), "");
    ASSERT_TRUE(dir_change("C:\\GAME").ok());
    setenv("COMSPEC", DOSSHELL_PATH, 1);
    sunk.clear();
    set_child_console_sink(sink_into_string);
    Result r = run_command_interpreter("report MVARC.ZIP");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value, 5);
    EXPECT_EQ(sunk, fs::canonical(root / "hd" / "GAME").string() + "\nC \\GAME MVARC.ZIP\n");
    EXPECT_GE(sink_calls, 1);

    sunk.clear();
    EXPECT_TRUE(run_command_interpreter("NOSUCH").ok());
    EXPECT_EQ(sunk, "Bad command or file name\r\n");
}

TEST_F(Host, WithoutASinkTheChildWritesToStandardOutput) {
    write_file(root / "SAY.EXE", "#!/bin/sh\necho said\n", true);
    ASSERT_EQ(load(), "");
    // No COMSPEC: the dosshell built next to this test program serves.
    int saved = dup(STDOUT_FILENO);
    int out = open((root / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, STDOUT_FILENO);
    Result r = run_command_interpreter("SAY");
    dup2(saved, STDOUT_FILENO);
    close(out);
    close(saved);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(read_file(root / "out.txt"), "said\n");
}

TEST_F(Host, AProgramCopiedByADosProgramCanBeRun) {
    ASSERT_EQ(load(), "");
    setenv("COMSPEC", DOSSHELL_PATH, 1);
    const char script[] = "#!/bin/sh\necho copied\n";
    Result h = file_create("C:\\COPIED.EXE");  // as the installer copies the extractor
    ASSERT_TRUE(h.ok());
    file_write(h.value, script, sizeof script - 1);
    file_close(h.value);
    sunk.clear();
    set_child_console_sink(sink_into_string);
    EXPECT_TRUE(run_command_interpreter("COPIED").ok());
    EXPECT_EQ(sunk, "copied\n");
}

TEST_F(Host, AnInterpreterThatIsNotThereIsFileNotFound) {
    ASSERT_EQ(load(), "");
    setenv("COMSPEC", (root / "NOSHELL").c_str(), 1);
    EXPECT_EQ(run_command_interpreter("SAY").error, ERROR_FILE_NOT_FOUND);
    setenv("COMSPEC", "C:\\NOSHELL.EXE", 1);  // a DOS path is looked up on the drives
    EXPECT_EQ(run_command_interpreter("SAY").error, ERROR_FILE_NOT_FOUND);
    fs::create_symlink(DOSSHELL_PATH, root / "DOSSHELL");
    setenv("COMSPEC", "C:\\dosshell", 1);
    write_file(root / "SAY.BAT", "@echo off\r\n", false);
    EXPECT_TRUE(run_command_interpreter("SAY").ok());
}

// ---- dosshell on its own ----

struct ShellRun {
    std::string output;
    int code;
};

ShellRun dosshell(const fs::path& folder, const std::vector<std::string>& words, const std::string& path_env) {
    int pipe_ends[2];
    EXPECT_EQ(pipe(pipe_ends), 0);
    pid_t child = fork();
    if (child == 0) {
        dup2(pipe_ends[1], STDOUT_FILENO);
        dup2(pipe_ends[1], STDERR_FILENO);
        if (chdir(folder.c_str()) != 0) _exit(99);
        setenv("PATH", path_env.c_str(), 1);
        std::vector<std::string> args = {DOSSHELL_PATH, "/c"};
        args.insert(args.end(), words.begin(), words.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(DOSSHELL_PATH, argv.data());
        _exit(98);
    }
    close(pipe_ends[1]);
    ShellRun run{"", 0};
    char buffer[256];
    ssize_t n;
    while ((n = read(pipe_ends[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, n);
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST_F(Host, DosshellFindsProgramsAsDosDoes) {
    std::string sh = "#!/bin/sh\n";
    write_file(root / "here" / "Tool.Com", sh + "echo here-com \"$@\"\n", true);
    write_file(root / "here" / "TOOL.EXE", sh + "echo here-exe\n", true);
    write_file(root / "here" / "only.bat", "@ECHO OFF\r\nREM nothing\r\necho batch %1\r\nexitwith 4\r\n");
    write_file(root / "here" / "DOSPROG.EXE", "MZ\x90\0", true);
    write_file(root / "bin1" / "EXITWITH.EXE", sh + "exit $1\n", true);
    write_file(root / "bin2" / "FAR.EXE", sh + "echo far\n", true);
    write_file(root / "bin2" / "exitwith.com", sh + "echo wrong one\n", true);
    std::string path = (root / "bin1").string() + ":" + (root / "bin2").string();
    fs::path here = root / "here";

    struct Case {
        std::vector<std::string> words;
        std::string output;
        int code;
    } cases[] = {
        {{"tool", "a", "b"}, "here-com a b\n", 0},    // .COM before .EXE, any case
        {{"TOOL.EXE"}, "here-exe\n", 0},              // the extension given: that file only
        {{"far"}, "far\n", 0},                        // found in PATH
        {{"exitwith", "3"}, "", 3},                   // the first PATH folder wins; its exit code
        {{"ONLY", "x"}, "batch x\r\n", 4},            // a batch file, line by line
        {{"nothing"}, "Bad command or file name\r\n", 1},
        {{"tool.bat"}, "Bad command or file name\r\n", 1},
    };
    for (const Case& c : cases) {
        ShellRun run = dosshell(here, c.words, path);
        EXPECT_EQ(run.output, c.output) << c.words[0];
        EXPECT_EQ(run.code, c.code) << c.words[0];
    }
    ShellRun dos = dosshell(here, {"DOSPROG"}, path);
    EXPECT_EQ(dos.code, 1);
    EXPECT_NE(dos.output.find("DOS program"), std::string::npos) << dos.output;
}

}  // namespace
