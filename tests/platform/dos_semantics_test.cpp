// DOS's answers to file, directory and drive requests. Built twice, against the Linux
// platform and against the fake, so that unit tests on the fake see what the programs
// will meet on Linux.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "tests/platform/sandbox.h"

using namespace platform;

namespace {

// The disks every case starts from (as they lie on the disk; the case of the names is
// the Linux disk's, DOS must not care).
void standard_disks() {
    sandbox::reset({'C', 'D'});
    sandbox::put_file('C', "README.TXT", "hello");
    sandbox::put_file('C', "Games/mvarc.zip", "PK\3\4");
    sandbox::put_dir('C', "Games/Morva");
    sandbox::put_dir('C', "Games/Saves");
    sandbox::put_file('C', "LOCKED.TXT", "keep");
    sandbox::make_read_only('C', "LOCKED.TXT");
    sandbox::put_file('D', "OTHER.TXT", "d");
}

enum class Op { open_read, open_write, create, remove, rename, change_dir, make_dir, find_files, find_all };

struct Case {
    const char* what;
    Op op;
    const char* path;
    const char* second;  // the new name of a rename; the name find_first must give
    uint16_t error;
};

const Case CASES[] = {
    {"open, exact name", Op::open_read, "C:\\README.TXT", nullptr, 0},
    {"open, other case and slashes", Op::open_read, "c:/readme.txt", nullptr, 0},
    {"open, name lower case on disk", Op::open_read, "C:\\GAMES\\MVARC.ZIP", nullptr, 0},
    {"open, relative to the root", Op::open_read, "README.TXT", nullptr, 0},
    {"open, drive without a path", Op::open_read, "C:README.TXT", nullptr, 0},
    {"open, dot and dot-dot", Op::open_read, "C:\\GAMES\\.\\MORVA\\..\\MVARC.ZIP", nullptr, 0},
    {"open, extension cut to three", Op::open_read, "C:\\README.TXTX", nullptr, 0},
    {"open, base cut to eight", Op::open_read, "C:\\README12.TXT", nullptr, ERROR_FILE_NOT_FOUND},
    {"open, missing file", Op::open_read, "C:\\NOPE.TXT", nullptr, ERROR_FILE_NOT_FOUND},
    {"open, wildcard", Op::open_read, "C:\\READ*.TXT", nullptr, ERROR_FILE_NOT_FOUND},
    {"open, missing folder", Op::open_read, "C:\\NODIR\\README.TXT", nullptr, ERROR_PATH_NOT_FOUND},
    {"open, file used as folder", Op::open_read, "C:\\README.TXT\\X", nullptr, ERROR_PATH_NOT_FOUND},
    {"open, above the root", Op::open_read, "C:\\..\\README.TXT", nullptr, ERROR_PATH_NOT_FOUND},
    {"open, unmapped drive", Op::open_read, "Q:\\README.TXT", nullptr, ERROR_PATH_NOT_FOUND},
    {"open, a folder", Op::open_read, "C:\\GAMES", nullptr, ERROR_ACCESS_DENIED},
    {"open read-only file to read", Op::open_read, "C:\\LOCKED.TXT", nullptr, 0},
    {"open read-only file to write", Op::open_write, "C:\\LOCKED.TXT", nullptr, ERROR_ACCESS_DENIED},
    {"open the null device", Op::open_read, "C:\\GAMES\\NUL", nullptr, 0},
    {"create", Op::create, "C:\\GAMES\\MORVA\\NEW.TXT", nullptr, 0},
    {"create over a read-only file", Op::create, "C:\\LOCKED.TXT", nullptr, ERROR_ACCESS_DENIED},
    {"create over a folder", Op::create, "C:\\games", nullptr, ERROR_ACCESS_DENIED},
    {"create in a missing folder", Op::create, "C:\\NODIR\\NEW.TXT", nullptr, ERROR_PATH_NOT_FOUND},
    {"create a name DOS refuses", Op::create, "C:\\BAD+NAME.TXT", nullptr, ERROR_PATH_NOT_FOUND},
    {"create the null device", Op::create, "Nul", nullptr, 0},
    {"create the null device in a missing folder", Op::create, "C:\\NODIR\\NUL", nullptr, ERROR_PATH_NOT_FOUND},
    {"delete", Op::remove, "C:\\readme.txt", nullptr, 0},
    {"delete a missing file", Op::remove, "C:\\NOPE.TXT", nullptr, ERROR_FILE_NOT_FOUND},
    {"delete in a missing folder", Op::remove, "C:\\NODIR\\X.TXT", nullptr, ERROR_PATH_NOT_FOUND},
    {"delete a folder", Op::remove, "C:\\GAMES", nullptr, ERROR_ACCESS_DENIED},
    {"delete a read-only file", Op::remove, "C:\\LOCKED.TXT", nullptr, ERROR_ACCESS_DENIED},
    {"rename", Op::rename, "C:\\README.TXT", "C:\\READ.ME", 0},
    {"rename into another folder", Op::rename, "C:\\README.TXT", "C:\\GAMES\\README.TXT", 0},
    {"rename onto an existing name", Op::rename, "C:\\README.TXT", "C:\\GAMES\\MVARC.ZIP", ERROR_ACCESS_DENIED},
    {"rename onto itself in other case", Op::rename, "C:\\README.TXT", "C:\\readme.txt", ERROR_ACCESS_DENIED},
    {"rename a missing file", Op::rename, "C:\\NOPE.TXT", "C:\\X.TXT", ERROR_FILE_NOT_FOUND},
    {"rename into a missing folder", Op::rename, "C:\\README.TXT", "C:\\NODIR\\X.TXT", ERROR_PATH_NOT_FOUND},
    {"rename to another drive", Op::rename, "C:\\README.TXT", "D:\\X.TXT", 17},
    {"change directory", Op::change_dir, "C:\\GAMES\\MORVA", nullptr, 0},
    {"change directory, relative", Op::change_dir, "games\\morva", nullptr, 0},
    {"change to the root", Op::change_dir, "C:\\", nullptr, 0},
    {"change to a missing folder", Op::change_dir, "C:\\NODIR", nullptr, ERROR_PATH_NOT_FOUND},
    {"change to a file", Op::change_dir, "C:\\README.TXT", nullptr, ERROR_PATH_NOT_FOUND},
    {"change with a trailing backslash", Op::change_dir, "C:\\GAMES\\", nullptr, ERROR_PATH_NOT_FOUND},
    {"change on an unmapped drive", Op::change_dir, "Q:\\", nullptr, ERROR_PATH_NOT_FOUND},
    {"make directory", Op::make_dir, "C:\\GAMES\\NEW", nullptr, 0},
    {"make an existing folder", Op::make_dir, "C:\\games", nullptr, ERROR_ACCESS_DENIED},
    {"make a folder over a file", Op::make_dir, "C:\\README.TXT", nullptr, ERROR_ACCESS_DENIED},
    {"make the root", Op::make_dir, "C:\\", nullptr, ERROR_ACCESS_DENIED},
    {"make in a missing folder", Op::make_dir, "C:\\NODIR\\NEW", nullptr, ERROR_PATH_NOT_FOUND},
    {"make a path too long for DOS", Op::make_dir,
     "C:\\GAMES\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG", nullptr, ERROR_PATH_NOT_FOUND},
    {"find by pattern", Op::find_files, "C:\\GAMES\\*.ZIP", "MVARC.ZIP", 0},
    {"find by exact name in other case", Op::find_files, "c:\\games\\mvarc.zip", "MVARC.ZIP", 0},
    {"find ordinary files only", Op::find_files, "C:\\GAMES\\*.*", "MVARC.ZIP", 0},
    {"find with question marks", Op::find_files, "C:\\R?????.T?", nullptr, ERROR_NO_MORE_FILES},
    {"find with question marks that fit", Op::find_files, "C:\\READ????.???", "README.TXT", 0},
    {"find folders when asked", Op::find_all, "C:\\GAMES\\*.*", "MORVA", 0},
    {"find a folder as a file", Op::find_files, "C:\\GAMES\\SAVES", nullptr, ERROR_NO_MORE_FILES},
    {"find nothing", Op::find_files, "C:\\*.XYZ", nullptr, ERROR_NO_MORE_FILES},
    {"find in a missing folder", Op::find_files, "C:\\NODIR\\*.*", nullptr, ERROR_PATH_NOT_FOUND},
};

uint16_t run(const Case& c, std::string* found_name) {
    Result r{0, 0};
    FoundFile found{};
    switch (c.op) {
        case Op::open_read: r = file_open(c.path, OPEN_READ | OPEN_DENY_NONE); break;
        case Op::open_write: r = file_open(c.path, OPEN_WRITE); break;
        case Op::create: r = file_create(c.path); break;
        case Op::remove: r = file_delete(c.path); break;
        case Op::rename: r = file_rename(c.path, c.second); break;
        case Op::change_dir: r = dir_change(c.path); break;
        case Op::make_dir: r = dir_make(c.path); break;
        case Op::find_files: r = find_first(c.path, 0, &found); break;
        case Op::find_all: r = find_first(c.path, 0x10, &found); break;
    }
    if (r.ok() && (c.op == Op::open_read || c.op == Op::open_write || c.op == Op::create)) {
        EXPECT_GE(r.value, 3) << c.what;
        file_close(r.value);
    }
    *found_name = found.name;
    return r.error;
}

TEST(DosRequests, AnswerAsDosDoes) {
    for (const Case& c : CASES) {
        standard_disks();
        std::string found;
        EXPECT_EQ(run(c, &found), c.error) << c.what << " on " << sandbox::name();
        if (c.error == 0 && (c.op == Op::find_files || c.op == Op::find_all)) {
            EXPECT_EQ(found, c.second) << c.what;
        }
    }
}

TEST(DosRequests, RequestsLeaveTheDisksAsDosWould) {
    standard_disks();
    ASSERT_TRUE(file_rename("C:\\README.TXT", "C:\\GAMES\\READ.ME").ok());
    ASSERT_TRUE(dir_make("C:\\GAMES\\NEW").ok());
    ASSERT_TRUE(file_delete("C:\\GAMES\\MVARC.ZIP").ok());
    EXPECT_EQ(sandbox::names_in('C', "Games"), (std::vector<std::string>{"MORVA", "NEW", "READ.ME", "SAVES"}));
    EXPECT_EQ(sandbox::names_in('C', ""), (std::vector<std::string>{"GAMES", "LOCKED.TXT"}));
}

TEST(DosRequests, CreatingAnExistingNameInOtherCaseReplacesIt) {
    standard_disks();
    Result h = file_create("C:\\GAMES\\MVARC.ZIP");
    ASSERT_TRUE(h.ok());
    EXPECT_EQ(file_write(h.value, "new", 3).value, 3);
    file_close(h.value);
    EXPECT_EQ(sandbox::names_in('C', "Games"), (std::vector<std::string>{"MORVA", "MVARC.ZIP", "SAVES"}));
    Result r = file_open("c:\\games\\mvarc.zip", OPEN_READ);
    char text[8] = {};
    EXPECT_EQ(file_read(r.value, text, sizeof text).value, 3);
    EXPECT_STREQ(text, "new");
    file_close(r.value);
}

TEST(DosRequests, NewNamesAreStoredAsDosShowsThem) {
    standard_disks();
    Result h = file_create("C:\\games\\longfilename.txt");
    ASSERT_TRUE(h.ok());
    file_close(h.value);
    EXPECT_EQ(dir_make("c:\\games\\newdir").error, 0);
    EXPECT_EQ(sandbox::names_in('C', "Games"),
              (std::vector<std::string>{"LONGFILE.TXT", "MORVA", "MVARC.ZIP", "NEWDIR", "SAVES"}));
    FoundFile found{};
    ASSERT_TRUE(find_first("C:\\GAMES\\LONG*.*", 0, &found).ok());
    EXPECT_STREQ(found.name, "LONGFILE.TXT");
    EXPECT_EQ(found.attribute, 0x20);
    ASSERT_TRUE(find_first("C:\\GAMES\\MVARC.ZIP", 0, &found).ok());
    EXPECT_EQ(found.size, 4u);
}

TEST(DosRequests, EveryDriveKeepsItsCurrentDirectory) {
    standard_disks();
    char dir[64];
    EXPECT_EQ(drive_current(), 2);
    ASSERT_TRUE(dir_change("games\\morva").ok());
    ASSERT_TRUE(dir_change("D:\\").ok());  // changes D:'s directory, not the current drive
    EXPECT_EQ(drive_current(), 2);
    ASSERT_TRUE(dir_current(0, dir).ok());
    EXPECT_STREQ(dir, "GAMES\\MORVA");
    ASSERT_TRUE(dir_current(4, dir).ok());
    EXPECT_STREQ(dir, "");

    drive_select(3);
    EXPECT_EQ(drive_current(), 3);
    EXPECT_TRUE(file_open("OTHER.TXT", OPEN_READ).ok());                 // relative to D:'s root
    EXPECT_TRUE(file_open("C:..\\MVARC.ZIP", OPEN_READ).ok());           // relative to C:'s directory
    EXPECT_EQ(file_open("C:README.TXT", OPEN_READ).error, ERROR_FILE_NOT_FOUND);
    ASSERT_TRUE(dir_current(3, dir).ok());
    EXPECT_STREQ(dir, "GAMES\\MORVA");

    EXPECT_EQ(drive_select(16), 26);  // Q: is not there: the current drive stays
    EXPECT_EQ(drive_current(), 3);
    EXPECT_EQ(dir_current(17, dir).error, ERROR_INVALID_DRIVE);
}

// What a program reads must not be created over under another spelling of its name.
TEST(DosRequests, OneFileWhateverItsNameIsSpelt) {
    standard_disks();
    ASSERT_TRUE(dir_change("C:\\GAMES").ok());
    struct Case {
        const char* path;
        const char* input;
        bool same;
    };
    for (const Case& c : {
             Case{"MVARC.ZIP", "MVARC.ZIP", true},
             Case{"mvarc.zip", "C:\\GAMES\\MVARC.ZIP", true},
             Case{".\\MVARC.ZIPX", "mvarc.zip", true},
             Case{"MORVA\\..\\MVARC.ZIP", "C:MVARC.ZIP", true},
             Case{"C:\\README.TXT", "MVARC.ZIP", false},
             Case{"NEW.ZIP", "NEW.ZIP", false},  // no file: nothing to destroy
             Case{"MVARC.ZIP", nullptr, false},
             Case{"D:\\MVARC.ZIP", "MVARC.ZIP", false},
         }) {
        SCOPED_TRACE(std::string(c.path) + " / " + (c.input ? c.input : "none"));
        EXPECT_EQ(file_is_own_input(c.path, c.input), c.same);
    }
}

TEST(DosRequests, FreeSpaceInDosFigures) {
    standard_disks();
    FreeSpace c = drive_free_space(3);
    EXPECT_EQ(c.bytes_per_sector, 512);
    EXPECT_GE(c.sectors_per_cluster, 1);
    EXPECT_LE(c.sectors_per_cluster, 64);
    EXPECT_EQ(c.sectors_per_cluster & (c.sectors_per_cluster - 1), 0) << "a power of two";
    EXPECT_LE(c.free_clusters, c.total_clusters);
    FreeSpace current = drive_free_space(0);
    EXPECT_EQ(current.sectors_per_cluster, c.sectors_per_cluster);
    EXPECT_EQ(drive_free_space(17).sectors_per_cluster, 0xFFFF);
}

TEST(DosRequests, ReadWriteSeekAndTruncate) {
    standard_disks();
    Result h = file_create("C:\\DATA.BIN");
    ASSERT_TRUE(h.ok());
    EXPECT_EQ(file_write(h.value, "hello world", 11).value, 11);
    uint32_t at = 0;
    ASSERT_TRUE(file_seek(h.value, 5, SEEK_FROM_START, &at).ok());
    EXPECT_EQ(at, 5u);
    EXPECT_TRUE(file_write(h.value, "", 0).ok());  // cuts the file at the pointer
    ASSERT_TRUE(file_seek(h.value, 0, SEEK_FROM_END, &at).ok());
    EXPECT_EQ(at, 5u);
    ASSERT_TRUE(file_seek(h.value, -3, SEEK_FROM_CURRENT, &at).ok());
    EXPECT_EQ(at, 2u);
    char text[16] = {};
    EXPECT_EQ(file_read(h.value, text, sizeof text).value, 3);
    EXPECT_STREQ(text, "llo");
    EXPECT_EQ(file_read(h.value, text, sizeof text).value, 0);  // the end: no error
    ASSERT_TRUE(file_seek(h.value, 8, SEEK_FROM_START, &at).ok());
    EXPECT_EQ(file_write(h.value, "!", 1).value, 1);  // past the end: the gap is filled
    ASSERT_TRUE(file_seek(h.value, 0, SEEK_FROM_END, &at).ok());
    EXPECT_EQ(at, 9u);
    EXPECT_EQ(file_seek(h.value, 0, 3, nullptr).error, 1);
    EXPECT_TRUE(file_close(h.value).ok());
}

TEST(DosRequests, HandlesAndAccess) {
    standard_disks();
    Result reader = file_open("C:\\README.TXT", OPEN_READ);
    ASSERT_TRUE(reader.ok());
    EXPECT_EQ(file_write(reader.value, "x", 1).error, ERROR_ACCESS_DENIED);
    Result writer = file_open("C:\\README.TXT", OPEN_WRITE);
    char byte;
    EXPECT_EQ(file_read(writer.value, &byte, 1).error, ERROR_ACCESS_DENIED);
    EXPECT_EQ(file_open("C:\\README.TXT", 3).error, 12);
    EXPECT_TRUE(file_close(writer.value).ok());
    EXPECT_EQ(file_close(writer.value).error, ERROR_INVALID_HANDLE);
    EXPECT_EQ(file_read(19, &byte, 1).error, ERROR_INVALID_HANDLE);
    EXPECT_EQ(file_read(200, &byte, 1).error, ERROR_INVALID_HANDLE);
    EXPECT_EQ(file_get_time(200, nullptr, nullptr).error, ERROR_INVALID_HANDLE);
    file_close(reader.value);

    // DOS's table has 20 handles, 0 to 2 taken by the console: 17 files at once.
    std::vector<uint16_t> open;
    Result r;
    while ((r = file_open("C:\\README.TXT", OPEN_READ)).ok()) open.push_back(r.value);
    EXPECT_EQ(r.error, ERROR_TOO_MANY_OPEN_FILES);
    EXPECT_EQ(open.size(), 17u);
    EXPECT_EQ(file_create("C:\\MORE.TXT").error, ERROR_TOO_MANY_OPEN_FILES);
    for (uint16_t h : open) file_close(h);
    EXPECT_EQ(file_open("C:\\MORE.TXT", OPEN_READ).error, ERROR_FILE_NOT_FOUND);
}

TEST(DosRequests, AFullDiskGivesShortCountsWithoutError) {
    standard_disks();
    Result h = file_create("C:\\FULL.BIN");
    ASSERT_TRUE(h.ok());
    sandbox::limit_writes('C', 10);
    Result first = file_write(h.value, "0123456789abcdef", 16);
    Result second = file_write(h.value, "more", 4);
    sandbox::lift_limit();
    EXPECT_EQ(first.error, 0);
    EXPECT_EQ(first.value, 10);
    EXPECT_EQ(second.error, 0);
    EXPECT_EQ(second.value, 0);
    uint32_t size = 0;
    file_seek(h.value, 0, SEEK_FROM_END, &size);
    EXPECT_EQ(size, 10u);
    file_close(h.value);
}

TEST(DosRequests, FileDateAndTimeAsSet) {
    standard_disks();
    Result h = file_create("C:\\STAMP.TXT");
    ASSERT_TRUE(h.ok());
    file_write(h.value, "x", 1);
    const uint16_t time = 13 << 11 | 45 << 5 | 58 / 2;        // 13:45:58
    const uint16_t date = (1994 - 1980) << 9 | 6 << 5 | 21;   // 21 June 1994
    ASSERT_TRUE(file_set_time(h.value, time, date).ok());
    file_close(h.value);
    Result r = file_open("C:\\STAMP.TXT", OPEN_READ);
    uint16_t got_time = 0, got_date = 0;
    ASSERT_TRUE(file_get_time(r.value, &got_time, &got_date).ok());
    EXPECT_EQ(got_time, time);
    EXPECT_EQ(got_date, date);
    file_close(r.value);
}

TEST(DosRequests, TheNullDeviceSwallowsEverything) {
    standard_disks();
    Result h = file_create("C:\\GAMES\\nul.txt");
    ASSERT_TRUE(h.ok());
    EXPECT_EQ(file_write(h.value, "gone", 4).value, 4);
    EXPECT_TRUE(file_set_time(h.value, 0, 0x21).ok());
    char byte;
    EXPECT_EQ(file_read(h.value, &byte, 1).value, 0);
    file_close(h.value);
    EXPECT_EQ(sandbox::names_in('C', "Games"), (std::vector<std::string>{"MORVA", "MVARC.ZIP", "SAVES"}));
}

TEST(DosRequests, FarTransfersMoveBytesThroughAllocatedBlocks) {
    standard_disks();
    Result block = memory_allocate(4000);  // 64000 bytes, the installer's copy buffer
    ASSERT_TRUE(block.ok());
    Result in = file_open("C:\\README.TXT", OPEN_READ);
    EXPECT_EQ(file_read_far(in.value, block.value, 64000).value, 5);
    Result out = file_create("C:\\COPY.TXT");
    EXPECT_EQ(file_write_far(out.value, block.value, 5).value, 5);
    file_close(in.value);
    file_close(out.value);
    memory_free(block.value);
    Result check = file_open("C:\\COPY.TXT", OPEN_READ);
    char text[8] = {};
    file_read(check.value, text, sizeof text);
    EXPECT_STREQ(text, "hello");
    file_close(check.value);
    EXPECT_EQ(memory_allocate(0xFFFF).error, 8);  // more than DOS could ever have
}

}  // namespace
