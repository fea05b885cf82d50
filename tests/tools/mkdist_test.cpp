// mkdist as a user meets it: its help, packing and listing, and bad input, which must
// end with a message naming the file and the cause, a non-zero exit, and nothing left
// behind that looks like a finished archive or volume.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include <regex>

#include "tests/tools/tool_test_support.h"

namespace tools_test {
namespace {
namespace fs = std::filesystem;

// Runs mkdist with dir as its working folder, so the relative names in the tests below mean files
// inside the test's own TempDir. The arguments come by value because the program's path is put in
// front of them; the caller's vector, such as c.args, stays as it was. A file_size_limit other
// than 0 caps, in bytes, how large a file the run may write.
ProgramRun mkdist(const fs::path& dir, std::vector<std::string> arguments, size_t file_size_limit = 0) {
    arguments.insert(arguments.begin(), mkdist_program().string());
    return run_program(dir, arguments, file_size_limit);
}

// A plain search, not a pattern: dots, colons and runs of spaces in part must appear in the text
// exactly as given.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Nothing of a failed run: neither the file nor its temporary.
void expect_absent(const fs::path& path) {
    EXPECT_FALSE(fs::exists(path)) << path;
    // The suffix goes after the whole name, so for OUT.ZIP this looks for OUT.ZIP.partial.
    EXPECT_FALSE(fs::exists(path.string() + ".partial")) << path;
}

// Asks the general help first, then each command's own, and holds the command's first line of
// output against the rest of it. An option described further down but left out of the usage line
// fails here.
TEST(Mkdist, HelpNamesEveryCommandAndEachCommandExplainsItself) {
    TempDir dir;
    ProgramRun help = mkdist(dir.path(), {"--help"});
    EXPECT_EQ(help.exit_code, 0);
    for (const char* command : {"pack", "list", "split", "demo"}) {
        EXPECT_TRUE(contains(help.output, command)) << help.output;
        ProgramRun own = mkdist(dir.path(), {command, "--help"});
        EXPECT_EQ(own.exit_code, 0) << command;
        EXPECT_TRUE(contains(own.output, std::string("Usage: mkdist ") + command)) << own.output;
        // The usage line names every option the help speaks of.
        const std::string usage = own.output.substr(0, own.output.find('\n'));
        // A match ends at the first character that is not a small letter, so "--disk=360K" yields
        // "--disk". An option with a digit or a second hyphen in its name would be checked only up
        // to that point.
        const std::regex option("--[a-z]+");
        // The iterators refer to own.output and option without copying them, so both must be named
        // objects that outlive the loop. A default-built sregex_iterator marks the end.
        for (auto at = std::sregex_iterator(own.output.begin(), own.output.end(), option);
             at != std::sregex_iterator(); ++at)
            EXPECT_TRUE(contains(usage, at->str())) << command << ": " << at->str() << " is not in: " << usage;
    }
    // Exit code 2 stands for a command line that makes no sense, here none at all or an unknown
    // command; 1 is for a sensible command that could not be carried out. The tests below rely on
    // that split.
    EXPECT_EQ(mkdist(dir.path(), {}).exit_code, 2);
    EXPECT_EQ(mkdist(dir.path(), {"unpack"}).exit_code, 2);
}

TEST(Mkdist, PacksEachFileInItsMethodAndListsThem) {
    std::string why;
    auto unspool = host_unspool(why);
    TempDir dir;
    write_bytes(dir.path() / "STORY.TXT", english_text(50000, 1));
    write_bytes(dir.path() / "NOISE.BIN", random_bytes(5000, 2));
    // STORY.TXT carries its own method after the equals sign; NOISE.BIN has none and gets the
    // default choice.
    ProgramRun pack = mkdist(dir.path(), {"pack", "--time", "1991-10-31T12:00:00", "GAME.ZIP", "STORY.TXT=implode-8k-lit",
                                          "NOISE.BIN"});
    ASSERT_EQ(pack.exit_code, 0) << pack.output;
    ProgramRun list = mkdist(dir.path(), {"list", "GAME.ZIP"});
    ASSERT_EQ(list.exit_code, 0) << list.output;
    // Both names are nine characters long and six spaces follow, so these two strings also pin
    // where the coding column starts. A change to the width of the name column in the listing has
    // to change them too.
    EXPECT_TRUE(contains(list.output, "STORY.TXT      implode-8k-lit")) << list.output;
    EXPECT_TRUE(contains(list.output, "NOISE.BIN      stored")) << list.output;  // "best" of random bytes

    // The skip waits until here so that packing and listing are still tested on a machine without
    // the extractor.
    if (!unspool) GTEST_SKIP() << why;
    fs::create_directory(dir.path() / "out");
    // The archive is extracted in a folder of its own. Beside the inputs, the extracted members
    // would bear the inputs' names, and the comparison below would read one file twice.
    fs::copy_file(dir.path() / "GAME.ZIP", dir.path() / "out" / "GAME.ZIP");
    extract(*unspool, dir.path() / "out", "GAME.ZIP");
    EXPECT_EQ(read_bytes(dir.path() / "out" / "STORY.TXT"), read_bytes(dir.path() / "STORY.TXT"));
    EXPECT_EQ(read_bytes(dir.path() / "out" / "NOISE.BIN"), read_bytes(dir.path() / "NOISE.BIN"));
}

TEST(Mkdist, MissingOrUnreadableInputNamesTheFileAndWritesNoArchive) {
    TempDir dir;
    write_bytes(dir.path() / "A.BIN", {1, 2, 3});
    fs::create_directory(dir.path() / "FOLDER");
    // The causes are the system's texts for ENOENT and EISDIR, which mkdist passes on after the
    // name of the file.
    struct Case {
        const char* input;
        const char* cause;
    } cases[] = {{"MISSING.BIN", "No such file or directory"}, {"FOLDER", "Is a directory"}};
    for (const Case& c : cases) {
        // A.BIN is readable and comes first, so the run fails on its second input, and even then
        // no archive may be there.
        ProgramRun run = mkdist(dir.path(), {"pack", "OUT.ZIP", "A.BIN", c.input});
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_TRUE(contains(run.output, std::string("cannot read ") + c.input + ": " + c.cause)) << run.output;
        expect_absent(dir.path() / "OUT.ZIP");
    }
    ProgramRun split = mkdist(dir.path(), {"split", "MVARC.ZIP", "disks"});
    EXPECT_EQ(split.exit_code, 1);
    EXPECT_TRUE(contains(split.output, "cannot read MVARC.ZIP: No such file or directory")) << split.output;
    EXPECT_FALSE(fs::exists(dir.path() / "disks"));
}

// Three ways for output to fail: a path that leads through a regular file, an archive cut short,
// and a volume cut short. Each has to name what could not be written and clear away what was
// begun.
TEST(Mkdist, OutputThatCannotBeWrittenNamesItAndLeavesNoPart) {
    TempDir dir;
    write_bytes(dir.path() / "A.BIN", english_text(200000, 3));
    write_bytes(dir.path() / "NOT_A_FOLDER", {1});

    ProgramRun into_file = mkdist(dir.path(), {"pack", "NOT_A_FOLDER/OUT.ZIP", "A.BIN"});
    EXPECT_EQ(into_file.exit_code, 1);
    EXPECT_TRUE(contains(into_file.output, "cannot write NOT_A_FOLDER/OUT.ZIP: Not a directory")) << into_file.output;

    // The disk fills up while the archive is written: the archive is not left half done.
    ProgramRun full = mkdist(dir.path(), {"pack", "--method", "stored", "OUT.ZIP", "A.BIN"}, 100000);
    EXPECT_EQ(full.exit_code, 1);
    // The text is the system's for EFBIG: the size limit plays the full disk. The method must be
    // stored for this, since the 200000 bytes of text then surely pass the limit of 100000, while
    // a compressed archive might fit under it.
    EXPECT_TRUE(contains(full.output, "cannot write OUT.ZIP: File too large")) << full.output;
    expect_absent(dir.path() / "OUT.ZIP");

    write_bytes(dir.path() / "MVARC.ZIP", random_bytes(300000, 4));
    // A 360K disk takes the whole archive, so disk 1 would get one volume of 16 + 300000 bytes,
    // which passes the limit of 200000 while it is being written.
    ProgramRun split = mkdist(dir.path(), {"split", "--disk", "360K", "MVARC.ZIP", "disks"}, 200000);
    EXPECT_EQ(split.exit_code, 1);
    EXPECT_TRUE(contains(split.output, "cannot write")) << split.output;
    // A set must vanish both under its final name and under the one it has while unfinished. The
    // folder disks itself is not checked and may remain.
    EXPECT_TRUE(!fs::exists(dir.path() / "disks" / "disk1") && !fs::exists(dir.path() / "disks" / ".partial-set"))
        << split.output;
}

// Inputs mkdist must not take: each is refused with a message and exit code 1, before
// anything is written, and no input is changed.
TEST(Mkdist, BadInputsAreRefusedBeforeAnythingIsWritten) {
    TempDir dir;
    const fs::path d = dir.path();
    write_bytes(d / "A.TXT", {'a'});
    // A second name for the same file. Comparing paths would not show that LINK.TXT is A.TXT; the
    // expected message, which names A.TXT, calls for comparing the files themselves.
    fs::create_hard_link(d / "A.TXT", d / "LINK.TXT");
    write_bytes(d / "EMPTY", {});
    write_bytes(d / "ONE", {'x'});
    write_bytes(d / "VOL.ZIP", {'v', 'o', 'l'});
    // Nobody ever writes to this FIFO, so an ordinary open for reading would wait forever. The
    // type has to be looked at first; otherwise the cases that use it hang instead of failing.
    ASSERT_EQ(mkfifo((d / "FIFO").c_str(), 0600), 0);
    fs::create_directory(d / "FOLDER");
    { std::ofstream(d / "HUGE.BIN"); }
    // 3 << 30 is 3221225472, above the limit of 2147483647; the ull suffix is needed because the
    // shift would overflow an int. The line before creates the file, as resize_file works only on
    // one that exists.
    fs::resize_file(d / "HUGE.BIN", 3ull << 30);  // sparse: nothing is stored
    // Makes a real set of one disk, which a later case tries to split over itself.
    ASSERT_EQ(mkdist(d, {"split", "VOL.ZIP", "set"}).exit_code, 0);
    // The demo's programs are placed exactly where the demo would write its own disk 1, so the
    // last case has its input inside its output.
    fs::create_directories(d / "demo" / "dos" / "disk1");
    for (const char* name : {"INSTALL.EXE", "UNSPOOL.EXE"}) write_bytes(d / "demo" / "dos" / "disk1" / name, {'p'});
    // 65536 names, one more than an archive can hold. None of the files F0 to F65535 exists, so
    // the expected message comes only if the count is checked before the first file is read.
    std::vector<std::string> too_many = {"pack", "MANY.ZIP"};
    for (int i = 0; i < 65536; ++i) too_many.push_back("F" + std::to_string(i));

    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* message;
        // A path that must not exist after the run, or null where the case has none to look for,
        // for example because its target was there beforehand.
        const char* not_written;
    };
    // All cases run in the same folder, one after another, so a case that left something behind
    // could upset those after it. The two name clashes differ only in case, vol.zip with VOL.ZIP
    // and x.exe with X.EXE, since DOS would see one name. The last case looks for demo/game
    // because demo itself exists from the start.
    const Case cases[] = {
        {"an archive over its own input", {"pack", "A.TXT", "A.TXT"}, "cannot write A.TXT: it is A.TXT, one of the files to pack", nullptr},
        {"an archive over a link to its input", {"pack", "LINK.TXT", "A.TXT"}, "it is A.TXT, one of the files to pack", nullptr},
        {"a FIFO to pack", {"pack", "OUT.ZIP", "FIFO"}, "cannot read FIFO: not a regular file", "OUT.ZIP"},
        {"a device to pack", {"pack", "OUT.ZIP", "/dev/zero"}, "cannot read /dev/zero: not a regular file", "OUT.ZIP"},
        {"a file over 2 GB", {"pack", "OUT.ZIP", "HUGE.BIN"}, "cannot read HUGE.BIN: larger than 2147483647 bytes", "OUT.ZIP"},
        {"more members than the end record counts", too_many, "cannot pack 65536 files: an archive holds at most 65535 members", "MANY.ZIP"},
        {"an archive under a folder's name", {"pack", "FOLDER", "A.TXT"}, "cannot write FOLDER: a folder has that name", nullptr},
        {"an archive in a folder that is not there", {"pack", "NONE/OUT.ZIP", "A.TXT"}, "cannot write NONE/OUT.ZIP: No such file", nullptr},
        {"an empty file to list", {"list", "EMPTY"}, "cannot list EMPTY: not a ZIP archive", nullptr},
        {"a 1-byte file to list", {"list", "ONE"}, "cannot list ONE: not a ZIP archive", nullptr},
        {"a FIFO to list", {"list", "FIFO"}, "cannot read FIFO: not a regular file", nullptr},
        {"a FIFO to split", {"split", "FIFO", "disks"}, "cannot read FIFO: not a regular file", "disks"},
        {"a file beside the volume under its name", {"split", "--with", "A.TXT=vol.zip", "VOL.ZIP", "disks"},
         "two files would both be vol.zip on disk 1", "disks"},
        {"two files beside it under one name", {"split", "--with", "A.TXT=X.EXE", "--with", "ONE=x.exe", "VOL.ZIP", "disks"},
         "two files would both be x.exe on disk 1", "disks"},
        {"a volume split over its own disks", {"split", "set/disk1/VOL.ZIP", "set"}, "set/disk1/VOL.ZIP lies in the disks there", nullptr},
        {"disks into a file", {"split", "VOL.ZIP", "A.TXT/disks"}, "cannot write A.TXT/disks: Not a directory", nullptr},
        {"the demo into a file", {"demo", "A.TXT"}, "cannot write A.TXT: Not a directory", nullptr},
        {"the demo over its programs", {"demo", "--dos", "demo/dos/disk1", "demo"}, "demo/dos/disk1/INSTALL.EXE lies where it is written",
         "demo/game"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramRun run = mkdist(d, c.args);
        EXPECT_EQ(run.exit_code, 1);
        // The output is cut to 300 characters so that a failure in the case with 65536 names stays
        // readable.
        EXPECT_TRUE(contains(run.output, c.message)) << run.output.substr(0, 300);
        if (c.not_written) expect_absent(d / c.not_written);
    }
    EXPECT_EQ(read_bytes(d / "A.TXT"), Bytes{'a'});
    // The volume is still its 16-byte header and the three bytes of VOL.ZIP. Had it been split
    // over itself, it would now hold a second header as well.
    EXPECT_EQ(read_bytes(d / "set" / "disk1" / "VOL.ZIP").size(), 16u + 3u);
    EXPECT_EQ(read_bytes(d / "demo" / "dos" / "disk1" / "INSTALL.EXE"), Bytes{'p'});
}

TEST(Mkdist, VolumeSizeTooSmallForAHeaderIsRefused) {
    TempDir dir;
    write_bytes(dir.path() / "MVARC.ZIP", random_bytes(1000, 5));
    // A plain number is the disk's size in bytes. 16 is just the length of a volume's header,
    // which leaves no byte for the archive.
    ProgramRun run = mkdist(dir.path(), {"split", "--disk", "16", "MVARC.ZIP", "disks"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(contains(run.output, "cannot split MVARC.ZIP: disk 1 has room for 16 bytes: too small")) << run.output;
    EXPECT_FALSE(fs::exists(dir.path() / "disks"));

    // The archive doubles as the companion file here, simply as 1000 bytes that do not fit on a
    // disk of 600. The room left must come out as 0, not as a negative number or a huge unsigned
    // one.
    ProgramRun crowded = mkdist(dir.path(), {"split", "--disk", "600", "--with", "MVARC.ZIP=INSTALL.EXE", "MVARC.ZIP", "disks"});
    EXPECT_EQ(crowded.exit_code, 1);
    EXPECT_TRUE(contains(crowded.output, "disk 1 has room for 0 bytes")) << crowded.output;
}

TEST(Mkdist, SplitLaysOutVolumesWithTheFilesOfDiskOne) {
    TempDir dir;
    Bytes archive = random_bytes(2000, 6);
    write_bytes(dir.path() / "MVARC.ZIP", archive);
    write_bytes(dir.path() / "setup", Bytes(300, 7));
    // Disk 1 has 1000 - 300 = 700 bytes for its volume, 684 of them archive after the header. Disk
    // 2 carries 984, which makes 1668, and disk 3 the remaining 332.
    ProgramRun run = mkdist(dir.path(), {"split", "--disk", "1000", "--with", "setup=INSTALL.EXE", "MVARC.ZIP", "disks"});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(read_bytes(dir.path() / "disks" / "disk1" / "INSTALL.EXE"), Bytes(300, 7));
    Bytes joined;
    // The first volume keeps the archive's name. Later ones take its first four letters and a
    // number that runs one behind the disk's: disk 2 holds MVAR0001.ZIP.
    const char* volumes[] = {"disk1/MVARC.ZIP", "disk2/MVAR0001.ZIP", "disk3/MVAR0002.ZIP"};
    for (const char* v : volumes) {
        Bytes bytes = read_bytes(dir.path() / "disks" / v);
        // Must stop the test, because begin() + 16 on a shorter volume would point past its end.
        ASSERT_GT(bytes.size(), 16u) << v;
        joined.insert(joined.end(), bytes.begin() + 16, bytes.end());
    }
    EXPECT_EQ(fs::file_size(dir.path() / "disks" / "disk1" / "MVARC.ZIP"), 700u);
    EXPECT_FALSE(fs::exists(dir.path() / "disks" / "disk4"));
    EXPECT_EQ(joined, archive);
}

// The label and the date a publisher gives, or the defaults, on every disk of the set: in
// the folders and on the images (as DOS reads them: mdir through mtools).
TEST(Mkdist, SplitStampsEveryDiskWithItsLabelAndDate) {
    TempDir dir;
    if (run_program(dir.path(), {"/usr/bin/mformat", "--version"}).exit_code != 0) GTEST_SKIP() << "mtools is not installed";
    // 819200 bytes, more than the 737280 of a whole 720K disk, so a second disk is needed.
    write_bytes(dir.path() / "GAME.ZIP", random_bytes(800 * 1024, 8));  // two 720K disks
    write_bytes(dir.path() / "setup", Bytes(100, 1));
    // Labels are put in capitals and followed by the disk's number. "SPACE ORC 2" is 11
    // characters, the full length of a DOS volume label. The rows also cover both ways of giving
    // an option, with a space and with an equals sign, and a date without a time, which means
    // midnight.
    struct Case {
        std::vector<std::string> options;
        const char* disk2_label;
        std::time_t file_time;
    } cases[] = {
        {{}, "MORVA 2", 689000000},
        {{"--label", "Quest", "--date", "1993-05-17T10:20:30"}, "QUEST 2", 0},
        {{"--label=SPACE ORC", "--date=1994-12-01"}, "SPACE ORC 2", 0},
    };
    // Turns a local date and time into the time_t that a file's stamp is compared with. The tm
    // fields count years from 1900 and months from 0.
    auto local = [](int year, int month, int day, int hour, int minute, int second) {
        std::tm fields{};
        fields.tm_year = year - 1900;
        fields.tm_mon = month - 1;
        fields.tm_mday = day;
        fields.tm_hour = hour;
        fields.tm_min = minute;
        fields.tm_sec = second;
        // Lets mktime work out whether summer time applies on that date; a fixed 0 would shift the
        // May stamp by an hour in many time zones.
        fields.tm_isdst = -1;
        return std::mktime(&fields);
    };
    // The rows are addressed by position, so a row added or moved above them has to be followed
    // here.
    cases[1].file_time = local(1993, 5, 17, 10, 20, 30);
    cases[2].file_time = local(1994, 12, 1, 0, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disk2_label);
        std::vector<std::string> args = {"split", "--disk", "720K", "--images", "--with", "setup=SETUP.EXE"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // Each round writes to the same folder, so the split must replace the set of the round
        // before; a leftover file would show the earlier date.
        args.insert(args.end(), {"GAME.ZIP", "disks"});
        ProgramRun run = mkdist(dir.path(), args);
        ASSERT_EQ(run.exit_code, 0) << run.output;
        for (const char* file : {"disk1/SETUP.EXE", "disk1/GAME.ZIP", "disk2/GAME0001.ZIP"}) {
            struct stat info {};
            ASSERT_EQ(::stat((dir.path() / "disks" / file).c_str(), &info), 0) << file;
            EXPECT_EQ(info.st_mtime, c.file_time) << file;
        }
        // With -i, mtools takes the image file as its drive, and "::" names that drive's root
        // folder.
        ProgramRun listing = run_program(dir.path(), {"/usr/bin/mdir", "-i", (dir.path() / "disks" / "disk2.img").string(), "::"});
        EXPECT_TRUE(contains(listing.output, std::string("Volume in drive : is ") + c.disk2_label)) << listing.output;
        char date[32];
        // %k pads the hour with a space instead of a zero. The time is shown in local time because
        // DOS stamps carry no time zone.
        std::strftime(date, sizeof date, "%Y-%m-%d  %k:%M", std::localtime(&c.file_time));  // as mdir shows it
        EXPECT_TRUE(contains(listing.output, date)) << date << " in " << listing.output;
    }
    // "ELEVEN CHAR" would be a full label on its own, but leaves no room for the space and the
    // disk's number. A slash is not allowed in a label, and an empty one names nothing.
    for (const char* label : {"ELEVEN CHAR", "A/B", ""}) {
        ProgramRun refused = mkdist(dir.path(), {"split", "--disk", "720K", "--label", label, "GAME.ZIP", "refused"});
        EXPECT_EQ(refused.exit_code, 2) << label;
        EXPECT_TRUE(contains(refused.output, "a disk label")) << refused.output;
        EXPECT_FALSE(fs::exists(dir.path() / "refused")) << label;
    }
    // In turn: before 1980, where DOS dates begin; a day that February lacks; a space in place of
    // the T, with no seconds; and no date at all.
    for (const char* date : {"1979-12-31", "2001-02-30", "1993-05-17 10:20", "yesterday"})
        EXPECT_EQ(mkdist(dir.path(), {"split", "--date", date, "GAME.ZIP", "refused"}).exit_code, 2) << date;
}

// This project's installer installs one archive: a set of another with INSTALL.EXE on
// disk 1 would never install, and mkdist says so (but writes it: another installer may
// bear the name).
TEST(Mkdist, SplitWarnsWhenInstallExeGoesWithAnotherArchive) {
    TempDir dir;
    write_bytes(dir.path() / "GAME.ZIP", random_bytes(100, 9));
    write_bytes(dir.path() / "MVARC.ZIP", random_bytes(100, 9));
    write_bytes(dir.path() / "program", Bytes(10, 2));
    const std::string warning = "warning: INSTALL.EXE installs MVARC.ZIP (the game's 18 files) and no other archive: "
                                "from a set of GAME.ZIP it would ask for disk #1 again and again";
    // The program is the same ten bytes in every row, so only names decide: the warning needs
    // INSTALL.EXE, in capitals or not, together with an archive other than MVARC.ZIP.
    struct Case {
        const char* with;
        const char* archive;
        bool warned;
    } cases[] = {
        {"program=INSTALL.EXE", "GAME.ZIP", true},
        {"program=install.exe", "GAME.ZIP", true},
        {"program=INSTALL.EXE", "MVARC.ZIP", false},
        {"program=SETUP.EXE", "GAME.ZIP", false},
    };
    for (const Case& c : cases) {
        ProgramRun run = mkdist(dir.path(), {"split", "--with", c.with, c.archive, "disks"});
        // Warned or not, the run counts as a success and the set is written.
        EXPECT_EQ(run.exit_code, 0) << run.output;
        EXPECT_EQ(contains(run.output, warning), c.warned) << c.with << " " << c.archive << ": " << run.output;
        EXPECT_TRUE(fs::exists(dir.path() / "disks" / "disk1" / c.archive));
    }
    // The name the warning goes by is the one the installer's file table and its
    // extraction command carry.
    const Bytes installer = read_bytes(HOST_INSTALLER_PROGRAM);
    const std::string command = "UNSPOOL MVARC.ZIP";
    // Looks for the command among the raw bytes of the built installer. Should the installer come
    // to extract another archive, this fails and shows that mkdist's warning has to follow.
    EXPECT_NE(std::search(installer.begin(), installer.end(), command.begin(), command.end()), installer.end());
}

// A header row, and columns that stay in line under names longer than 8.3.
TEST(Mkdist, ListHasAHeaderRowAndColumnsAsWideAsTheLongestName) {
    TempDir dir;
    write_bytes(dir.path() / "A.TXT", english_text(2000, 3));
    write_bytes(dir.path() / "THE LONGEST MEMBER NAME OF ALL.TEXT", english_text(3000, 4));
    ASSERT_EQ(mkdist(dir.path(), {"pack", "--method", "shrink", "GAME.ZIP", "A.TXT", "THE LONGEST MEMBER NAME OF ALL.TEXT"})
                  .exit_code,
              0);
    ProgramRun list = mkdist(dir.path(), {"list", "GAME.ZIP"});
    ASSERT_EQ(list.exit_code, 0) << list.output;
    std::vector<std::string> lines;
    // Collects only lines that end in a newline; text after the last one would be dropped.
    for (size_t at = 0, end; (end = list.output.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(list.output.substr(at, end - at));
    // One header and one row for each member, in the order they were packed, with no line of
    // totals.
    ASSERT_EQ(lines.size(), 3u) << list.output;
    EXPECT_EQ(lines[0].substr(0, 5), "name ");
    // Under each header its column, on every row: names, codings and CRCs start where
    // their header starts, the figures end where theirs ends.
    for (const auto& [header, left_aligned] : {std::pair<std::string, bool>{"name", true}, {"coding", true},
                                               {"size", false}, {"compressed", false}, {"ratio", false},
                                               {"CRC-32", true}}) {
        const size_t at = lines[0].find(header), end = at + header.size();
        ASSERT_NE(at, std::string::npos) << header;
        for (size_t row = 1; row < lines.size(); ++row) {
            const std::string& line = lines[row];
            // Guards the indexing below. A line of exactly end characters still passes, and
            // line[end] is then the string's closing null character, not a space, so a
            // right-aligned column has to be followed by another.
            ASSERT_GE(line.size(), end) << line;
            if (left_aligned)
                EXPECT_TRUE(line[at] != ' ' && (at == 0 || line[at - 1] == ' ')) << header << " in: " << line;
            else
                EXPECT_TRUE(line[end - 1] != ' ' && line[end] == ' ') << header << " in: " << line;
        }
    }
    // The name is 35 characters long; the 36th must be a space, which shows that the name is
    // neither cut off nor run into the next column.
    EXPECT_EQ(lines[2].substr(0, 36), "THE LONGEST MEMBER NAME OF ALL.TEXT ");
    EXPECT_EQ(lines[1].find("shrink"), lines[0].find("coding"));
}

// Every command here is wrong in its wording, so each must end with 2, not with the 1 of a failed
// run, although A.BIN itself can be read.
TEST(Mkdist, UnknownMethodsAndBadOptionsAreUsageErrors) {
    TempDir dir;
    write_bytes(dir.path() / "A.BIN", {1});
    EXPECT_EQ(mkdist(dir.path(), {"pack", "OUT.ZIP", "A.BIN=deflate"}).exit_code, 2);
    // Imploding has variants, so a full name such as implode-8k-lit is required and the bare word
    // is refused.
    EXPECT_EQ(mkdist(dir.path(), {"pack", "--method", "implode", "OUT.ZIP", "A.BIN"}).exit_code, 2);
    EXPECT_EQ(mkdist(dir.path(), {"pack", "--time", "1979-01-01T00:00:00", "OUT.ZIP", "A.BIN"}).exit_code, 2);
    EXPECT_EQ(mkdist(dir.path(), {"split", "--disk", "2.88M", "A.BIN", "disks"}).exit_code, 2);
    EXPECT_EQ(mkdist(dir.path(), {"pack", "OUT.ZIP"}).exit_code, 2);
    // All the pack commands above aim at this one name, so a single look at the end covers them.
    expect_absent(dir.path() / "OUT.ZIP");
}

}  // namespace
}  // namespace tools_test
