// The Linux platform against a hostile drive folder: links that lead out of it (in the
// middle of a path or at its end, dangling or not), FIFOs and sockets under file names,
// and a working folder that cannot be found. Every request of the table must leave the
// folder outside the drive as it was; the real extractor is run once on an archive whose
// member goes through such a link.
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/host_platform.h"
#include "platform/platform.h"
#include "tools/packer/zip_archive.h"
#include "tests/support/temporary_folder.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every entry below `folder` (links as their target text, files by their bytes).
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::string key = fs::relative(entry.path(), folder).string();
        if (entry.is_symlink()) out[key] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file()) out[key] = read_file(entry.path());
        else out[key] = entry.is_directory() ? "<folder>" : "<other>";
    }
    return out;
}

// Removes a tree too deep for a path to name, one folder at a time.
void remove_tree_at(int parent, const char* name) {
    int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd >= 0) {
        DIR* dir = fdopendir(fd);
        while (dirent* entry = readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
            if (unlinkat(fd, entry->d_name, 0) != 0) remove_tree_at(fd, entry->d_name);
        }
        closedir(dir);
    }
    unlinkat(parent, name, AT_REMOVEDIR);
}

void make_socket(const fs::path& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    close(fd);  // the socket file stays
}

// Drive C: is root/C, with a file and a folder of its own; root/outside is not on any
// drive and holds a file that nothing done on C: may reach.
class Hostile : public ::testing::Test {
protected:
    void SetUp() override {
        folder.emplace("morva-hostile");
        root = folder->path();
        drive = root / "C";
        outside = root / "outside";
        write_file(drive / "HERE.TXT", "here");
        write_file(drive / "DATA" / "real.txt", "real");
        write_file(outside / "victim.txt", "victim");
        for (char letter = 'A'; letter <= 'Z'; ++letter)
            for (const char* prefix : {"MORVA_DRIVE_", "MORVA_DISK_", "MORVA_CWD_"})
                unsetenv((std::string(prefix) + letter).c_str());
        setenv("MORVA_DRIVE_C", drive.c_str(), 1);
        setenv("MORVA_CURRENT_DRIVE", "C", 1);
        host::load_drive_map();
        alarm(20);  // a request that waits on a FIFO fails the test instead of hanging it
    }
    void TearDown() override {
        alarm(0);
        host::load_drive_map();  // closes what a case left open
        folder.reset();
    }
    std::optional<TemporaryFolder> folder;
    fs::path root, drive, outside;
};

enum class Op { create, open_read, open_write, remove, rename, change_dir, make_dir, find };

// The request's DOS error (0 when done); a found name is handed back through `found`.
uint16_t perform(Op op, const char* path, const char* second, std::string* found) {
    Result r{0, 0};
    FoundFile entry{};
    switch (op) {
        case Op::create: r = file_create(path); break;
        case Op::open_read: r = file_open(path, OPEN_READ); break;
        case Op::open_write: r = file_open(path, OPEN_WRITE); break;
        case Op::remove: r = file_delete(path); break;
        case Op::rename: r = file_rename(path, second); break;
        case Op::change_dir: r = dir_change(path); break;
        case Op::make_dir: r = dir_make(path); break;
        case Op::find:
            r = find_first(path, 0, &entry);
            *found = entry.name;
            break;
    }
    if (r.ok() && (op == Op::create || op == Op::open_read || op == Op::open_write)) {
        if (op != Op::open_read) file_write(r.value, "new", 3);
        file_close(r.value);
    }
    return r.error;
}

using Plant = std::function<void(const fs::path& drive, const fs::path& outside)>;
using Check = std::function<void(const fs::path& drive)>;

void link(const fs::path& at, const fs::path& target) { fs::create_symlink(target, at); }

const Plant FOLDER_OUT = [](const fs::path& d, const fs::path&) { link(d / "SUB", "../outside"); };
const Plant FILE_OUT = [](const fs::path& d, const fs::path&) { link(d / "VICTIM.TXT", "../outside/victim.txt"); };
const Plant DANGLING_OUT = [](const fs::path& d, const fs::path&) { link(d / "NEW.TXT", "../outside/new.txt"); };

struct Case {
    const char* what;
    Plant plant;
    Op op;
    const char* path;
    const char* second;  // the new name of a rename; the name find must give
    uint16_t error;
    Check check = nullptr;  // what must hold on the drive afterwards
};

TEST_F(Hostile, NoRequestReachesOutsideTheDrive) {
    const Case cases[] = {
        // A link to a folder outside, in the middle of the path.
        {"create through a folder link", FOLDER_OUT, Op::create, "C:\\SUB\\EVIL.TXT", nullptr, ERROR_PATH_NOT_FOUND},
        {"open through a folder link", FOLDER_OUT, Op::open_write, "C:\\SUB\\VICTIM.TXT", nullptr, ERROR_PATH_NOT_FOUND},
        {"delete through a folder link", FOLDER_OUT, Op::remove, "C:\\SUB\\VICTIM.TXT", nullptr, ERROR_PATH_NOT_FOUND},
        {"rename into a folder link", FOLDER_OUT, Op::rename, "C:\\HERE.TXT", "C:\\SUB\\HERE.TXT", ERROR_PATH_NOT_FOUND},
        {"change into a folder link", FOLDER_OUT, Op::change_dir, "C:\\SUB", nullptr, ERROR_PATH_NOT_FOUND},
        {"make a folder through a folder link", FOLDER_OUT, Op::make_dir, "C:\\SUB\\NEWDIR", nullptr, ERROR_PATH_NOT_FOUND},
        {"find through a folder link", FOLDER_OUT, Op::find, "C:\\SUB\\*.*", nullptr, ERROR_PATH_NOT_FOUND},
        {"an absolute folder link", [](const fs::path& d, const fs::path& o) { link(d / "ABS", o); },
         Op::create, "C:\\ABS\\EVIL.TXT", nullptr, ERROR_PATH_NOT_FOUND},
        {"a link that climbs out from a folder inside",
         [](const fs::path& d, const fs::path&) { link(d / "DATA" / "UP", "../../outside"); },
         Op::create, "C:\\DATA\\UP\\EVIL.TXT", nullptr, ERROR_PATH_NOT_FOUND},
        // A link to a file outside, as the last part.
        {"create over a file link", FILE_OUT, Op::create, "C:\\VICTIM.TXT", nullptr, ERROR_ACCESS_DENIED},
        {"open a file link to write", FILE_OUT, Op::open_write, "C:\\VICTIM.TXT", nullptr, ERROR_ACCESS_DENIED},
        {"open a file link to read", FILE_OUT, Op::open_read, "C:\\victim.txt", nullptr, ERROR_ACCESS_DENIED},
        {"find does not list a file link",
         [](const fs::path& d, const fs::path&) { link(d / "AAA.TXT", "../outside/victim.txt"); },
         Op::find, "C:\\*.*", "HERE.TXT", 0},
        {"delete takes the link, not the file", FILE_OUT, Op::remove, "C:\\VICTIM.TXT", nullptr, 0,
         [](const fs::path& d) { EXPECT_FALSE(fs::exists(fs::symlink_status(d / "VICTIM.TXT"))); }},
        {"rename moves the link, not the file", FILE_OUT, Op::rename, "C:\\VICTIM.TXT", "C:\\DATA\\MOVED.TXT", 0,
         [](const fs::path& d) { EXPECT_TRUE(fs::is_symlink(d / "DATA" / "MOVED.TXT")); }},
        // A second name of a file outside: the name gets a file of its own.
        {"create over a file's second name",
         [](const fs::path& d, const fs::path& o) { fs::create_hard_link(o / "victim.txt", d / "TWIN.TXT"); },
         Op::create, "C:\\TWIN.TXT", nullptr, 0,
         [](const fs::path& d) { EXPECT_EQ(read_file(d / "TWIN.TXT"), "new"); }},
        {"create over a second name of a file that is not the user's",  // when the user may make one (root)
         [](const fs::path& d, const fs::path& o) {
             if (chown((o / "victim.txt").c_str(), getuid() + 1, getgid() + 1) == 0)
                 fs::create_hard_link(o / "victim.txt", d / "TWIN.TXT");
         },
         Op::create, "C:\\TWIN.TXT", nullptr, 0,
         [](const fs::path& d) { EXPECT_EQ(read_file(d / "TWIN.TXT"), "new"); }},
        // The configuration file as a second name of a file outside (its saved games):
        // opened to write its first two bytes, it is refused rather than written through.
        {"open to write a second name of a file outside",
         [](const fs::path& d, const fs::path& o) {
             write_file(o / "MVCONSAV.$$$", "saved games");
             fs::create_hard_link(o / "MVCONSAV.$$$", d / "MVCONSAV.$$$");
         },
         Op::open_write, "MVCONSAV.$$$", nullptr, ERROR_ACCESS_DENIED,
         [](const fs::path& d) { EXPECT_EQ(read_file(d / "MVCONSAV.$$$"), "saved games"); }},
        // Dangling links: nothing is made where they point.
        {"create over a dangling link", DANGLING_OUT, Op::create, "C:\\NEW.TXT", nullptr, ERROR_ACCESS_DENIED},
        {"the configuration file as a dangling link",
         [](const fs::path& d, const fs::path&) { link(d / "MVCONSAV.$$$", "../outside/MVCONSAV.$$$"); },
         Op::create, "MVCONSAV.$$$", nullptr, ERROR_ACCESS_DENIED},
        {"an absolute dangling link", [](const fs::path& d, const fs::path& o) { link(d / "ABS.TXT", o / "abs.txt"); },
         Op::create, "C:\\ABS.TXT", nullptr, ERROR_ACCESS_DENIED},
        {"a dangling link inside", [](const fs::path& d, const fs::path&) { link(d / "GHOST.TXT", "DATA/none.txt"); },
         Op::create, "C:\\GHOST.TXT", nullptr, ERROR_ACCESS_DENIED,
         [](const fs::path& d) { EXPECT_FALSE(fs::exists(d / "DATA" / "none.txt")); }},
        {"a link to itself", [](const fs::path& d, const fs::path&) { link(d / "LOOP.TXT", "LOOP.TXT"); },
         Op::open_read, "C:\\LOOP.TXT", nullptr, ERROR_ACCESS_DENIED},
        // Things that are not files.
        {"open a FIFO to read", [](const fs::path& d, const fs::path&) { ASSERT_EQ(mkfifo((d / "PIPE.TXT").c_str(), 0666), 0); },
         Op::open_read, "C:\\PIPE.TXT", nullptr, ERROR_ACCESS_DENIED},
        {"create over a FIFO", [](const fs::path& d, const fs::path&) { ASSERT_EQ(mkfifo((d / "PIPE.TXT").c_str(), 0666), 0); },
         Op::create, "C:\\PIPE.TXT", nullptr, ERROR_ACCESS_DENIED},
        {"open a socket", [](const fs::path& d, const fs::path&) { make_socket(d / "SOCK.TXT"); },
         Op::open_write, "C:\\SOCK.TXT", nullptr, ERROR_ACCESS_DENIED},
        // Links that stay inside the drive are followed.
        {"open a file link inside", [](const fs::path& d, const fs::path&) { link(d / "IN.TXT", "DATA/real.txt"); },
         Op::open_write, "C:\\IN.TXT", nullptr, 0,
         [](const fs::path& d) { EXPECT_EQ(read_file(d / "DATA" / "real.txt"), "newl"); }},
        {"create over a file link inside",
         [](const fs::path& d, const fs::path&) { link(d / "DATA" / "IN.TXT", "../HERE.TXT"); },
         Op::create, "C:\\DATA\\IN.TXT", nullptr, 0,
         [](const fs::path& d) { EXPECT_EQ(read_file(d / "HERE.TXT"), "new"); }},
        {"create through a folder link inside", [](const fs::path& d, const fs::path&) { link(d / "LINKDIR", "DATA"); },
         Op::create, "C:\\LINKDIR\\MADE.TXT", nullptr, 0,
         [](const fs::path& d) { EXPECT_EQ(read_file(d / "DATA" / "MADE.TXT"), "new"); }},
        {"find lists a file link inside", [](const fs::path& d, const fs::path&) { link(d / "AAA.TXT", "HERE.TXT"); },
         Op::find, "C:\\*.*", "AAA.TXT", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        c.plant(drive, outside);
        std::map<std::string, std::string> before = snapshot(outside);
        std::string found;
        EXPECT_EQ(perform(c.op, c.path, c.second, &found), c.error);
        if (c.op == Op::find && c.error == 0) {
            EXPECT_EQ(found, c.second);
        }
        EXPECT_EQ(snapshot(outside), before);
        if (c.check) c.check(drive);
    }
}

// The folders of one request are kept for the next: a folder on the way that is swapped
// between two requests, for a link out of the drive or for another folder, and a drive
// folder put elsewhere, must be seen by the next request.
TEST_F(Hostile, AFolderSwappedBetweenRequestsIsWalkedAgain) {
    auto create = [](const char* path) {
        Result h = file_create(path);
        if (h.ok()) {
            file_write(h.value, "new", 3);
            file_close(h.value);
        }
        return h.error;
    };
    ASSERT_TRUE(dir_change("C:\\DATA").ok());
    ASSERT_EQ(create("FIRST.TXT"), 0);
    std::map<std::string, std::string> before = snapshot(outside);
    fs::rename(drive / "DATA", drive / "OLD");
    link(drive / "DATA", "../outside");
    EXPECT_EQ(create("EVIL.TXT"), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(create("C:\\DATA\\EVIL.TXT"), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(snapshot(outside), before);
    EXPECT_FALSE(fs::exists(drive / "OLD" / "EVIL.TXT"));

    fs::remove(drive / "DATA");
    fs::create_directory(drive / "data");  // another folder under the name, in other case
    EXPECT_EQ(create("SECOND.TXT"), 0);
    EXPECT_EQ(read_file(drive / "data" / "SECOND.TXT"), "new");
    EXPECT_FALSE(fs::exists(drive / "OLD" / "SECOND.TXT"));

    // The drive's folder itself moved away and another put in its place.
    fs::rename(drive, root / "moved");
    fs::create_directories(drive / "DATA");
    EXPECT_EQ(create("THIRD.TXT"), 0);
    EXPECT_TRUE(fs::exists(drive / "DATA" / "THIRD.TXT"));
    EXPECT_FALSE(fs::exists(root / "moved" / "data" / "THIRD.TXT"));
}

TEST_F(Hostile, ReadsAheadGiveWhatTheFileHolds) {
    // A read-only handle reads ahead of the program; seeks inside and outside what it read,
    // and a write through another handle, must not show the program stale bytes.
    std::string bytes;
    for (int i = 0; i < 100000; ++i) bytes += static_cast<char>('A' + i % 23);
    write_file(drive / "BIG.DAT", bytes);
    Result reader = file_open("BIG.DAT", OPEN_READ);
    Result writer = file_open("BIG.DAT", OPEN_WRITE);
    ASSERT_TRUE(reader.ok() && writer.ok());
    char got[512];
    auto read_at = [&](uint32_t expect_at) {
        Result n = file_read(reader.value, got, sizeof got);
        ASSERT_TRUE(n.ok());
        ASSERT_EQ(n.value, sizeof got);
        EXPECT_EQ(std::string(got, sizeof got), bytes.substr(expect_at, sizeof got)) << expect_at;
    };
    uint32_t at = 0;
    read_at(0);
    ASSERT_TRUE(file_seek(reader.value, 100, SEEK_FROM_CURRENT, &at).ok());
    EXPECT_EQ(at, 612u);
    read_at(612);
    ASSERT_TRUE(file_seek(reader.value, 70000, SEEK_FROM_START, &at).ok());
    read_at(70000);
    ASSERT_TRUE(file_seek(reader.value, -1024, SEEK_FROM_CURRENT, &at).ok());
    EXPECT_EQ(at, 69488u);
    read_at(69488);
    ASSERT_TRUE(file_seek(writer.value, 70000, SEEK_FROM_START, nullptr).ok());
    ASSERT_TRUE(file_write(writer.value, "changed", 7).ok());
    bytes.replace(70000, 7, "changed");
    read_at(70000);
    ASSERT_TRUE(file_seek(reader.value, -512, SEEK_FROM_END, &at).ok());
    EXPECT_EQ(at, bytes.size() - 512);
    read_at(static_cast<uint32_t>(bytes.size() - 512));
    Result end = file_read(reader.value, got, sizeof got);
    EXPECT_TRUE(end.ok());
    EXPECT_EQ(end.value, 0);
}

TEST_F(Hostile, AFileMadeHereIsTheSameFileToEveryHandleOnIt) {
    // A new file is not asked for its identity when it is made: a handle opened on it
    // afterwards must still see what is written through the first, and creating it again
    // while the first is open must cut that very file, as DOS does.
    Result maker = file_create("MADE.DAT");
    ASSERT_TRUE(maker.ok());
    const std::string bytes(3000, 'a');
    ASSERT_EQ(file_write(maker.value, bytes.data(), static_cast<uint16_t>(bytes.size())).value, bytes.size());
    Result reader = file_open("MADE.DAT", OPEN_READ);
    ASSERT_TRUE(reader.ok());
    char got[512];
    ASSERT_EQ(file_read(reader.value, got, sizeof got).value, sizeof got);  // the rest is read ahead
    ASSERT_TRUE(file_seek(maker.value, 512, SEEK_FROM_START, nullptr).ok());
    ASSERT_TRUE(file_write(maker.value, "changed", 7).ok());
    Result n = file_read(reader.value, got, 7);
    EXPECT_EQ(std::string(got, n.value), "changed");
    file_close(reader.value);

    Result again = file_create("MADE.DAT");
    ASSERT_TRUE(again.ok());
    ASSERT_TRUE(file_write(again.value, "second", 6).ok());
    ASSERT_TRUE(file_seek(maker.value, 5, SEEK_FROM_START, nullptr).ok());
    ASSERT_TRUE(file_write(maker.value, "X", 1).ok());  // through the first handle: the same file
    file_close(again.value);
    file_close(maker.value);
    EXPECT_EQ(read_file(drive / "MADE.DAT"), "seconX");
}

// ---- the real programs ----

struct ProgramRun {
    int code;
    std::string out, err;
};

std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    close(fd);
    return text;
}

// Runs the program `words` names; `start` runs in the child first (it sets the working folder).
ProgramRun run_program_in(const std::vector<std::string>& words, const std::function<void()>& start) {
    int out[2], err[2];
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(out[0]);
        close(err[0]);
        start();
        std::vector<std::string> args = words;
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(98);
    }
    close(out[1]);
    close(err[1]);
    ProgramRun result{0, drain(out[0]), drain(err[0])};
    int status = 0;
    waitpid(child, &status, 0);
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::vector<uint8_t> stored_archive(const std::vector<std::pair<std::string, std::string>>& members) {
    std::vector<packer::ArchiveMember> packed;
    for (const auto& [name, content] : members) {
        std::vector<uint8_t> data(content.begin(), content.end());
        packed.push_back(packer::make_member(name, data, packer::MethodChoice{false, packer::Coding{packer::METHOD_STORED, 0}},
                                             packer::dos_stamp(1991, 10, 31, 12, 0, 0)));
    }
    return packer::archive_bytes(packed);
}

TEST_F(Hostile, TheExtractorWritesNothingThroughALink) {
    link(drive / "SUB", "../outside");
    std::vector<uint8_t> zip = stored_archive({{"FIRST.TXT", "first\r\n"}, {"SUB\\EVIL.TXT", "evil\r\n"}});
    std::ofstream(drive / "T.ZIP", std::ios::binary).write(reinterpret_cast<const char*>(zip.data()), zip.size());
    std::map<std::string, std::string> before = snapshot(outside);
    fs::path folder = drive;
    ProgramRun r = run_program_in({UNSPOOL_PATH, "T.ZIP"}, [&] {
        unsetenv("MORVA_DRIVE_C");
        unsetenv("MORVA_CURRENT_DRIVE");
        if (chdir(folder.c_str()) != 0) _exit(97);
    });
    EXPECT_EQ(snapshot(outside), before);
    EXPECT_EQ(read_file(drive / "FIRST.TXT"), "first\r\n");
    EXPECT_NE(r.out.find(" DOS error [dir not found] on file [SUB\\EVIL.TXT] \r\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Can't create output: SUB\\EVIL.TXT"), std::string::npos) << r.out;
}

TEST_F(Hostile, AWorkingFolderThatCannotBeFoundEndsTheProgram) {
    struct Start {
        const char* what;
        std::function<void()> enter;  // runs in the child: leaves it in such a folder
    } starts[] = {
        {"deleted while in use",
         [this] {
             fs::path gone = root / "gone";
             if (mkdir(gone.c_str(), 0777) != 0 || chdir(gone.c_str()) != 0 || rmdir(gone.c_str()) != 0) _exit(97);
         }},
        {"a path longer than the system allows",
         [this] {
             if (chdir(root.c_str()) != 0) _exit(97);
             std::string name(200, 'd');
             for (int depth = 0; depth < 25; ++depth)
                 if ((mkdir(name.c_str(), 0777) != 0 && errno != EEXIST) || chdir(name.c_str()) != 0) _exit(97);
             std::ofstream("T.ZIP") << "PK";  // something to read, were it looked for
         }},
    };
    for (const Start& s : starts) {
        SCOPED_TRACE(s.what);
        ProgramRun r = run_program_in({UNSPOOL_PATH, "T.ZIP"}, [&] {
            unsetenv("MORVA_DRIVE_C");
            unsetenv("MORVA_CURRENT_DRIVE");
            s.enter();
        });
        EXPECT_NE(r.code, 0);
        EXPECT_EQ(r.out, "") << "nothing read or written";
        EXPECT_NE(r.err.find("cannot be found"), std::string::npos) << r.err;
    }
    remove_tree_at(AT_FDCWD, (root / std::string(200, 'd')).c_str());
}

}  // namespace
