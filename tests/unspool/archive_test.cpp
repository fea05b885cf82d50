// The command line, the archive walk, the console lines and the file unit's reports, on
// the in-memory machine.
#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"
#include "tests/unspool/stream_builders.h"
#include "tests/unspool/unspool_run.h"
#include "unspool/dos_file.h"

using namespace unspool_test;

namespace {

// Runs the extractor on an in-memory machine and compares the console text, the exit code and the
// files left behind. A test builds an archive from Member records, puts it on the machine itself
// or through run_unspool, and may first make a chosen platform call fail. The expected console is
// pieced together from member_line and error lines and is usually compared whole, so an extra or
// missing line fails the test. The machine's state is global: fake::reset must come before each
// run's setup, or files and failures of the run before would carry over.
const std::string USAGE =
    "\r\n"
    "Unspool:  Zipfile Extract v1.0 of 07-28-90;";

// Gives each test a fresh machine. Tests that loop over cases call fake::reset again inside the
// loop, since SetUp runs once per test and not once per case.
class Walk : public ::testing::Test {
protected:
    void SetUp() override { fake::reset(); }
};

TEST_F(Walk, WrongParameterCountWritesTheUsageText) {
    for (const auto& args : {std::vector<std::string>{"UNSPOOL"}, std::vector<std::string>{"UNSPOOL", "A", "B"}}) {
        fake::reset();
        Outcome r = run_unspool_args(args);
        EXPECT_EQ(r.exit_code, 0);
        // The text is checked by its start, its count of five line ends and its last lines, so the
        // wording in between may change without touching the test.
        EXPECT_EQ(r.console.substr(0, USAGE.size()), USAGE);
        EXPECT_EQ(std::count(r.console.begin(), r.console.end(), '\r'), 5);
        EXPECT_TRUE(r.console.ends_with("\r\n\r\nUsage:  Unspool FILE[.zip]\r\n"));
        EXPECT_TRUE(fake::critical_errors_failed());
    }
}

TEST_F(Walk, ArchiveNameGetsTheSuffixOnlyWithoutADot) {
    struct Case {
        std::string parameter, opened;
    };
    // Names end at 64 characters. The 61-letter case shows the order: .ZIP is added first, giving
    // 65, and the cut then takes the final P. The dots of a path count too, so ..\GAME gets no
    // suffix.
    const std::string seventy(70, 'N');
    for (const Case& c : {Case{"GAME", "GAME.ZIP"}, Case{"GAME.ARC", "GAME.ARC"}, Case{"..\\GAME", "..\\GAME"},
                          Case{"game", "game.ZIP"}, Case{seventy, seventy.substr(0, 64)},
                          Case{std::string(61, 'S'), std::string(61, 'S') + ".ZI"}}) {
        fake::reset();
        Outcome r = run_unspool_args({"UNSPOOL", c.parameter});
        EXPECT_EQ(r.console, "") << "a missing archive ends without a word";
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(std::string(unspool::last_file_name), c.opened);
        EXPECT_EQ(fake::call_count(fake::Service::file_open), 3);
        EXPECT_EQ(fake::missing_input_report(), c.opened) << "the platform is told what was looked for";
    }
}

TEST_F(Walk, StoredMembersAreRecreatedWithTheirDateAndTime) {
    Bytes big(20000, '\0');
    // Mixing in the higher bits makes the 256-byte stretches differ from one another, so a block
    // written twice, skipped or swapped would show, which a plain repeating count could hide.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i ^ (i >> 8));
    Member empty = stored("EMPTY.TXT", "");
    Member small = stored("SMALL.TXT", "hello, world\r\n");
    small.time = 0x7BBD;
    small.date = 0x1A21;
    Member large = stored("LARGE.BIN", big);
    // The old file is 26 bytes and the new one 14, so a file written over without being emptied
    // first would keep a tail.
    fake::put_file("C:\\SMALL.TXT", "an older file of that name");
    Outcome r = run_unspool(archive({empty, small, large}));
    EXPECT_EQ(r.exit_code, 0);
    // LARGE.BIN's line is spelled out because it grows with the data: it has two dots more than
    // the three of a small member.
    EXPECT_EQ(r.console, member_line(" Extract: ", "EMPTY.TXT", 0) + member_line(" Extract: ", "SMALL.TXT", 14) +
                             " Extract: LARGE.BIN ...." + ".  done.\r\n");
    EXPECT_EQ(fake::file_bytes("C:\\EMPTY.TXT"), Bytes());
    EXPECT_EQ(fake::file_bytes("C:\\SMALL.TXT"), "hello, world\r\n");
    EXPECT_EQ(fake::file_bytes("C:\\LARGE.BIN"), big);
    EXPECT_EQ(fake::file_stamp("C:\\SMALL.TXT").time, 0x7BBD);
    EXPECT_EQ(fake::file_stamp("C:\\SMALL.TXT").date, 0x1A21);
    EXPECT_EQ(fake::open_file_count(), 0);
}

TEST_F(Walk, EndsQuietlyAtTheEndOfTheFileOrTheEndRecord) {
    const Bytes one = local_record(stored("ONE.TXT", "1"));
    struct Case {
        const char* what;
        Bytes archive_bytes;
        std::string console;
    };
    // Stopping at a record boundary is a normal end, and so is a cut in the records behind the
    // members. The cut at 30 falls inside the central header's 46 fixed bytes, and the cut at 26
    // inside the end record's comment, which starts at 22. By then the members are out, so the
    // exit code stays 0.
    for (const Case& c : {
             Case{"empty file", "", ""},
             Case{"end record only", end_record(0, "a comment"), ""},
             Case{"ends after a member's data", one, member_line(" Extract: ", "ONE.TXT", 1)},
             Case{"nothing read past the end record", one + end_record(1) + "garbage",
                  member_line(" Extract: ", "ONE.TXT", 1)},
             Case{"central header cut short", one + central_record(stored("ONE.TXT", "1")).substr(0, 30),
                  member_line(" Extract: ", "ONE.TXT", 1)},
             Case{"end record cut short", one + end_record(1, "a comment").substr(0, 26),
                  member_line(" Extract: ", "ONE.TXT", 1)},
         }) {
        SCOPED_TRACE(c.what);
        fake::reset();
        Outcome r = run_unspool(c.archive_bytes);
        EXPECT_EQ(r.console, c.console);
        EXPECT_EQ(r.exit_code, 0);
    }
}

// An archive cut short inside a local header or a member's data: what came before stays,
// the cut member is extracted as far as it goes, and a line and the exit code say that the
// extraction is not whole.
TEST_F(Walk, AnArchiveCutInsideAMemberIsAnError) {
    const Bytes one = local_record(stored("ONE.TXT", "1"));
    Member with_extra = stored("TWO.TXT", "second member");
    with_extra.extra = "extra field bytes";
    const Bytes two = local_record(with_extra);
    // 30 fixed bytes with the signature, 7 of the name and 17 of the extra field put the data at
    // 54. The cuts below follow from this: 33 is three letters into the name, two_data - 5 is
    // inside the extra field, and two_data + 6 leaves "second".
    const size_t two_data = 30 + 7 + with_extra.extra.size();  // where TWO.TXT's data starts
    Member shrunk = coded("TEXT.TXT", 1, shrink_encode(Bytes(3000, 'x') + "tail"), Bytes(3000, 'x') + "tail");
    const std::string header_line = "Invalid Zipfile Header\r\n";
    struct Case {
        const char* what;
        Bytes archive_bytes;
        std::string console_after_one;
        // Null also serves the shrunk member, whose file does exist: how much of it comes out is
        // not fixed here, and the count of files below covers it.
        const char* left;      // the cut member's file, or null
        Bytes left_bytes;
    };
    for (const Case& c : {
             Case{"three bytes of a signature", one + "PK\3", header_line, nullptr, ""},
             Case{"the signature alone", one + two.substr(0, 4), header_line, nullptr, ""},
             Case{"inside the fixed part", one + two.substr(0, 20), header_line, nullptr, ""},
             Case{"inside the name", one + two.substr(0, 33), header_line, nullptr, ""},
             Case{"inside the extra field", one + two.substr(0, two_data - 5), header_line, nullptr, ""},
             Case{"right after the header", one + two.substr(0, two_data),
                  member_line(" Extract: ", "TWO.TXT", 0) + "Unexpected end of Zipfile: TWO.TXT\r\n", "C:\\TWO.TXT", ""},
             Case{"inside stored data", one + two.substr(0, two_data + 6),
                  member_line(" Extract: ", "TWO.TXT", 6) + "Unexpected end of Zipfile: TWO.TXT\r\n", "C:\\TWO.TXT",
                  "second"},
             Case{"one byte short of the data", one + two.substr(0, two.size() - 1),
                  member_line(" Extract: ", "TWO.TXT", 12) + "Unexpected end of Zipfile: TWO.TXT\r\n", "C:\\TWO.TXT",
                  "second membe"},
             Case{"inside shrunk data", one + local_record(shrunk).substr(0, 30 + 8 + 10),
                  "UnShrink: TEXT.TXT ...  done.\r\nUnexpected end of Zipfile: TEXT.TXT\r\n", nullptr, ""},
         }) {
        SCOPED_TRACE(c.what);
        fake::reset();
        Outcome r = run_unspool(c.archive_bytes);
        EXPECT_EQ(r.console, member_line(" Extract: ", "ONE.TXT", 1) + c.console_after_one);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(fake::file_bytes("C:\\ONE.TXT"), "1");
        if (c.left) {
            EXPECT_EQ(fake::file_bytes(c.left), c.left_bytes);
        } else {
            // No member is made of fields the archive does not hold.
            EXPECT_EQ(fake::dir_list("C:\\").size(), c.archive_bytes.find("TEXT.TXT") == std::string::npos ? 2u : 3u);
        }
        EXPECT_EQ(fake::open_file_count(), 0);
    }
}

// A read that fails inside a header has its report line; the walk ends there with no
// second line for the same read.
TEST_F(Walk, AFailedHeaderReadIsReportedOnce) {
    fake::put_file("C:\\T.ZIP", archive({stored("ONE.TXT", "one")}));
    fake::fail_call(fake::Service::file_read, 2, 6);  // the fixed part, after the signature
    Outcome r = run_unspool_args({"UNSPOOL", "T.ZIP"});
    // No member has been created yet, so the line names the archive. Error 6 has no words of its
    // own and appears as a number.
    EXPECT_EQ(r.console, " DOS error [6] on file [T.ZIP] \r\n");
    EXPECT_EQ(r.exit_code, 1);
}

TEST_F(Walk, UnknownSignatureWritesInvalidHeaderAndKeepsWhatCameBefore) {
    // The walk does not search on for the next header it knows: TWO.TXT follows intact and is
    // still left out.
    Outcome r = run_unspool(local_record(stored("ONE.TXT", "1")) + "PK\7\x08" + local_record(stored("TWO.TXT", "2")));
    EXPECT_EQ(r.console, member_line(" Extract: ", "ONE.TXT", 1) + "Invalid Zipfile Header\r\n");
    EXPECT_FALSE(fake::file_exists("C:\\TWO.TXT"));

    fake::reset();
    r = run_unspool("\x17\xC3\x88\x01 random bytes");
    EXPECT_EQ(r.console, "Invalid Zipfile Header\r\n");
    EXPECT_EQ(r.exit_code, 1);
}

TEST_F(Walk, UnknownMethodLeavesAnEmptyFileAndTheWalkGoesOn) {
    // The compressed bytes of a method the extractor does not know must still be passed over, or
    // NEXT.TXT's header would not be found. The file is created and gets its time though nothing
    // is written to it, and its console line differs from the usual one in leaving out the name.
    Member odd = coded("ODD.BIN", 8, "some deflated bytes", "whatever it was");
    odd.time = 0x1234;
    Outcome r = run_unspool(archive({odd, stored("NEXT.TXT", "next")}));
    EXPECT_EQ(r.console, "Unknown compression method.  done.\r\n" + member_line(" Extract: ", "NEXT.TXT", 4));
    EXPECT_EQ(fake::file_bytes("C:\\ODD.BIN"), Bytes());
    EXPECT_EQ(fake::file_stamp("C:\\ODD.BIN").time, 0x1234);
    EXPECT_EQ(fake::file_bytes("C:\\NEXT.TXT"), "next");
}

TEST_F(Walk, LongFieldsKeep255BytesAndTheWalkStaysInStep) {
    // The 45 letters beyond the 255 kept and the whole 400-byte extra field must be passed over.
    // Stopping early would make the walk take what remains of them for the next part of the
    // archive.
    Member long_name = stored(std::string(300, 'L'), "x");
    long_name.extra = Bytes(400, 'e');
    Outcome r = run_unspool(archive({long_name, stored("AFTER.TXT", "after")}));
    EXPECT_EQ(r.console, member_line(" Extract: ", std::string(255, 'L'), 1) + member_line(" Extract: ", "AFTER.TXT", 5));
    EXPECT_EQ(fake::file_bytes("C:\\AFTER.TXT"), "after");
}

TEST_F(Walk, NamesAreTrimmedAndAnEmptyNameGoesToTheNullDevice) {
    Outcome r = run_unspool(archive({stored("TRIM.TXT  \t", "t"), stored("   ", "gone"), stored("", "gone too"),
                                 stored("LAST.TXT", "l")}));
    // Trailing blanks and tabs are dropped for the file but kept on the console. The two blank
    // names still have their 4 and 8 bytes read, so that LAST.TXT is found, yet the folder gains
    // no file for them.
    EXPECT_EQ(r.console, member_line(" Extract: ", "TRIM.TXT  \t", 1) + member_line(" Extract: ", "   ", 4) +
                             member_line(" Extract: ", "", 8) + member_line(" Extract: ", "LAST.TXT", 1));
    EXPECT_EQ(fake::file_bytes("C:\\TRIM.TXT"), "t");
    EXPECT_EQ(fake::dir_list("C:\\"), (std::vector<std::string>{"LAST.TXT", "T.ZIP", "TRIM.TXT"}));
}

TEST_F(Walk, AFailedCreateEndsTheRun) {
    // Unlike a failed write, a failed create stops the run, so THREE.TXT is not reached. The two
    // blanks after the name tell the lines apart: the DOS error line has it trimmed, and the last
    // line has it as the archive spells it.
    Outcome r = run_unspool(archive({stored("ONE.TXT", "1"), stored("NODIR\\X.TXT  ", "x"), stored("THREE.TXT", "3")}));
    EXPECT_EQ(r.console, member_line(" Extract: ", "ONE.TXT", 1) +
                             " DOS error [dir not found] on file [NODIR\\X.TXT] \r\n"
                             "Can't create output: NODIR\\X.TXT  \r\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_FALSE(fake::file_exists("C:\\THREE.TXT"));
}

TEST_F(Walk, MemberNamesCannotReachOutsideTheCurrentDirectory) {
    // The names cover both separators, a drive with and without a root, a climb that starts inside
    // an existing folder, a final .. with no file after it, and dots followed by a space or a
    // third dot.
    for (const std::string name : {"\\ROOT.TXT", "/ROOT.TXT", "C:ROOT.TXT", "D:\\ROOT.TXT", "..\\UP.TXT",
                                   "SUB\\..\\..\\UP.TXT", "SUB/../../UP.TXT", "...\\UP.TXT", "SUB\\..", ".. \\UP.TXT"}) {
        SCOPED_TRACE(name);
        fake::reset();
        // Starting one level down matters: from the root, ..\UP.TXT would have nowhere to climb
        // to. The two files above hold known text, so a member that did get out would show as
        // changed bytes.
        fake::make_dirs("C:\\GAME\\SUB");
        fake::put_file("C:\\UP.TXT", "keep");
        fake::put_file("C:\\ROOT.TXT", "keep");
        fake::put_file("C:\\GAME\\T.ZIP", archive({stored(name, "evil"), stored("AFTER.TXT", "a")}));
        ASSERT_EQ(platform::dir_change("C:\\GAME").error, 0);
        Outcome r = run_unspool_args({"UNSPOOL", "T.ZIP"});
        EXPECT_EQ(r.console, " DOS error [access denied] on file [" + name + "] \r\nCan't create output: " + name + "\r\n");
        EXPECT_EQ(fake::file_bytes("C:\\UP.TXT"), "keep");
        EXPECT_EQ(fake::file_bytes("C:\\ROOT.TXT"), "keep");
        EXPECT_FALSE(fake::file_exists("C:\\GAME\\AFTER.TXT"));
    }
    // Below the current directory is fine, as are dots inside names.
    fake::reset();
    fake::make_dirs("C:\\SUB");
    Outcome r = run_unspool(archive({stored("SUB\\IN.TXT", "in"), stored(".\\HERE.TXT", "h")}));
    EXPECT_EQ(fake::file_bytes("C:\\SUB\\IN.TXT"), "in");
    EXPECT_EQ(fake::file_bytes("C:\\HERE.TXT"), "h");
    // Two line ends mean two member lines and no error line.
    EXPECT_EQ(std::count(r.console.begin(), r.console.end(), '\r'), 2);
}

TEST_F(Walk, TheArchiveAndTheProgramAreNeverCreatedOver) {
    // Every spelling that DOS takes for the same file: another case, the current
    // directory's dot, a name cut to 8.3.
    for (const std::string name : {"T.ZIP", "t.zip", ".\\T.Zip", "T.ZIPPED", "unspool.exe", "UNSPOOL.EXE  "}) {
        SCOPED_TRACE(name);
        fake::reset();
        fake::set_program_file("C:\\UNSPOOL.EXE");
        fake::put_file("C:\\UNSPOOL.EXE", "the program");
        // FIRST.TXT comes out before the refusal, so names are judged one at a time as the walk
        // reaches them. The refused name ends the run as a failed create does, and AFTER.TXT is
        // not reached.
        const Bytes archive_bytes = archive({stored("FIRST.TXT", "1"), stored(name, "evil"), stored("AFTER.TXT", "a")});
        Outcome r = run_unspool(archive_bytes);
        // The DOS error line gives the trimmed name and the last line the untrimmed one, which
        // makes a difference for the spelling with blanks at its end.
        std::string trimmed = name.substr(0, name.find_last_not_of(' ') + 1);
        EXPECT_EQ(r.console, member_line(" Extract: ", "FIRST.TXT", 1) + " DOS error [access denied] on file [" + trimmed +
                                 "] \r\nCan't create output: " + name + "\r\n");
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(fake::file_bytes("C:\\T.ZIP"), archive_bytes);
        EXPECT_EQ(fake::file_bytes("C:\\UNSPOOL.EXE"), "the program");
        EXPECT_FALSE(fake::file_exists("C:\\AFTER.TXT"));
    }
    // A name that is merely like them is a member as any other.
    fake::reset();
    fake::set_program_file("C:\\UNSPOOL.EXE");
    // Each is one letter short of a protected name, so a comparison that stopped at the shorter
    // length would refuse them.
    Outcome r = run_unspool(archive({stored("T.ZI", "z"), stored("UNSPOOL.EX", "x")}));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(fake::file_bytes("C:\\T.ZI"), "z");
    EXPECT_EQ(fake::file_bytes("C:\\UNSPOOL.EX"), "x");
}

// 0 for a whole extraction, 1 once any error line was written or the archive was not
// there; the console says the same as before.
TEST_F(Walk, TheExitCodeTellsAWholeExtractionFromOneThatIsNot) {
    Member damaged = stored("BAD.TXT", "good bytes");
    // The CRC was taken from the first text, and the new text is 10 bytes long as well, so the
    // checksum is what goes wrong and the walk stays in step.
    damaged.data = "bad! bytes";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        Bytes archive_bytes;
        int exit_code;
        // COUNT stands for no failing call and a write_limit of 0 for no limit, so a case that
        // leaves these out runs undisturbed.
        fake::Service fail = fake::Service::COUNT;
        uint16_t error = 0;
        uint32_t write_limit = 0;
    };
    const Bytes good = archive({stored("ONE.TXT", "one"), stored("TWO.TXT", "two")});
    // The usage text counts as success, while a missing archive gives 1, although neither writes a
    // file.
    for (const Case& c : {
             Case{"every member whole", {"UNSPOOL", "T.ZIP"}, good, 0},
             Case{"an empty archive file", {"UNSPOOL", "T.ZIP"}, "", 0},
             Case{"the end record alone", {"UNSPOOL", "T.ZIP"}, end_record(0), 0},
             Case{"the usage text", {"UNSPOOL"}, good, 0},
             Case{"no such archive", {"UNSPOOL", "NONE.ZIP"}, good, 1},
             Case{"an unknown signature", {"UNSPOOL", "T.ZIP"}, "PK\7\x08rest", 1},
             Case{"an unknown method", {"UNSPOOL", "T.ZIP"}, archive({coded("ODD.BIN", 8, "x", "y")}), 1},
             Case{"damaged data", {"UNSPOOL", "T.ZIP"}, archive({damaged}), 1},
             Case{"an output that cannot be created", {"UNSPOOL", "T.ZIP"}, archive({stored("NO\\X.TXT", "x")}), 1},
             Case{"a failed date request", {"UNSPOOL", "T.ZIP"}, good, 1, fake::Service::file_set_time, 6},
             Case{"a full disk", {"UNSPOOL", "T.ZIP"}, good, 1, fake::Service::COUNT, 0, 4},
         }) {
        SCOPED_TRACE(c.what);
        fake::reset();
        fake::put_file("C:\\T.ZIP", c.archive_bytes);
        if (c.fail != fake::Service::COUNT) fake::fail_call(c.fail, 1, c.error);
        // With 4 bytes allowed on drive C, ONE.TXT takes three and TWO.TXT gets one of its three,
        // which is the full disk of the last case.
        if (c.write_limit) fake::limit_writes('C', c.write_limit);
        Outcome r = run_unspool_args(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.console;
    }
}

TEST_F(Walk, DosErrorsAreReportedWhereTheyHappenAndTheWalkGoesOn) {
    // Console writes are file_write calls too: for a small stored member they are the
    // member's line (1), its data (2) and "  done." (3).
    struct Case {
        fake::Service service;
        int nth;
        uint16_t error;
        std::string console_one;  // ONE.TXT's line with the report in it
    };
    const std::string report = " DOS error [%] on file [ONE.TXT] \r\n";
    // The % at index 12 holds the place of the error text: the first 12 characters end with the
    // opening bracket, and the rest starts again at 13.
    auto with = [&](const std::string& text) { return report.substr(0, 12) + text + report.substr(13); };
    // Codes 2 to 5 have words, while 6 and 152 are shown as decimal numbers. In each case the
    // report lands between the dots and "  done.", and TWO.TXT must still come out whole after it.
    for (const Case& c : {
             Case{fake::Service::file_write, 2, 2, " Extract: ONE.TXT ..." + with("file not found") + "  done.\r\n"},
             Case{fake::Service::file_write, 2, 3, " Extract: ONE.TXT ..." + with("dir not found") + "  done.\r\n"},
             Case{fake::Service::file_write, 2, 4, " Extract: ONE.TXT ..." + with("too many open files") + "  done.\r\n"},
             Case{fake::Service::file_write, 2, 5, " Extract: ONE.TXT ..." + with("access denied") + "  done.\r\n"},
             Case{fake::Service::file_write, 2, 6, " Extract: ONE.TXT ..." + with("6") + "  done.\r\n"},
             Case{fake::Service::file_write, 2, 152, " Extract: ONE.TXT ..." + with("152") + "  done.\r\n"},
             Case{fake::Service::file_set_time, 1, 6, " Extract: ONE.TXT ..." + with("6") + "  done.\r\n"},
             Case{fake::Service::file_seek, 2, 6, " Extract: ONE.TXT ..." + with("6") + "  done.\r\n"},
         }) {
        SCOPED_TRACE(c.error);
        fake::reset();
        fake::put_file("C:\\T.ZIP", archive({stored("ONE.TXT", "one"), stored("TWO.TXT", "two")}));
        fake::fail_call(c.service, c.nth, c.error);
        Outcome r = run_unspool_args({"UNSPOOL", "T.ZIP"});
        EXPECT_EQ(r.console, c.console_one + member_line(" Extract: ", "TWO.TXT", 3));
        EXPECT_EQ(fake::file_bytes("C:\\TWO.TXT"), "two");
    }
}

TEST_F(Walk, AReadErrorInAMemberNamesTheFileLastCreated) {
    fake::put_file("C:\\T.ZIP", archive({stored("ONE.TXT", "one")}));
    // Reads: signature, fixed part, name, then the member's data.
    fake::fail_call(fake::Service::file_read, 4, 6);
    Outcome r = run_unspool_args({"UNSPOOL", "T.ZIP"});
    // The read fails on the archive, but the line names ONE.TXT, the file created last; when a
    // header read fails before a member exists, T.ZIP is named instead. With no data read, the
    // checksum cannot match, which adds the CRC line.
    EXPECT_EQ(r.console, " Extract: ONE.TXT ... DOS error [6] on file [ONE.TXT] \r\n  done.\r\n"
                         " CRC error [data damaged] on file [ONE.TXT] \r\n");
    EXPECT_EQ(fake::file_bytes("C:\\ONE.TXT"), Bytes());
}

TEST_F(Walk, AWriteTakenOnlyInPartIsReportedAsADiskFull) {
    // The 9000 bytes go out in two writes with a dot between them. The first is cut at 5000 and
    // the second finds no room, so the report appears twice. No CRC line follows: the checksum is
    // of the extracted data, not of what the disk took.
    fake::put_file("C:\\T.ZIP", archive({stored("BIG.BIN", Bytes(9000, 'b'))}));
    fake::limit_writes('C', 5000);
    Outcome r = run_unspool_args({"UNSPOOL", "T.ZIP"});
    EXPECT_EQ(r.console, " Extract: BIG.BIN ... DOS error [disk full] on file [BIG.BIN] \r\n"
                         ". DOS error [disk full] on file [BIG.BIN] \r\n  done.\r\n");
}

TEST_F(Walk, DamagedDataGetsALineOfItsOwnAfterTheMember) {
    Member damaged = stored("BAD.TXT", "good bytes");
    damaged.data = "bad! bytes";
    // It has the same wrong CRC as BAD.TXT, so the missing error line is owed to the flag alone.
    Member described = damaged;
    described.name = "DESC.TXT";
    described.flags = 0x0008;  // CRC and sizes in a data descriptor: nothing to check against
    Outcome r = run_unspool(archive({damaged, described, stored("GOOD.TXT", "fine")}));
    EXPECT_EQ(r.console, member_line(" Extract: ", "BAD.TXT", 10) + " CRC error [data damaged] on file [BAD.TXT] \r\n" +
                             member_line(" Extract: ", "DESC.TXT", 10) + member_line(" Extract: ", "GOOD.TXT", 4));
    // Damaged data is reported, but the file stays as it came out.
    EXPECT_EQ(fake::file_bytes("C:\\BAD.TXT"), "bad! bytes");
}

TEST_F(Walk, ImpossibleSizesNeitherHangNorSeekBack) {
    Member negative = stored("NEG.TXT", "");
    // Taken as it stands, -100 would move the archive position back into records already read, and
    // the walk could go round without end. It has to count as no data, which puts NEXT.TXT's
    // header right behind NEG.TXT's.
    negative.compressed_size_override = -100;
    Member beyond = stored("HUGE.TXT", "abc");
    // This is 15 below the largest signed 32-bit value, so adding it to a position further than
    // that into the file would overflow. As the last record it also runs past the end: the three
    // bytes there are written and the missing rest is reported.
    beyond.compressed_size_override = 0x7FFFFFF0;
    Outcome r = run_unspool(local_record(negative) + local_record(stored("NEXT.TXT", "n")) + local_record(beyond));
    EXPECT_EQ(r.console, member_line(" Extract: ", "NEG.TXT", 0) + member_line(" Extract: ", "NEXT.TXT", 1) +
                             member_line(" Extract: ", "HUGE.TXT", 3) + "Unexpected end of Zipfile: HUGE.TXT\r\n");
    EXPECT_EQ(fake::file_bytes("C:\\HUGE.TXT"), "abc");
}

TEST_F(Walk, AConsoleThatFailsEndsTheProgram) {
    fake::put_file("C:\\T.ZIP", archive({stored("ONE.TXT", "one")}));
    // The first write is the console's, for the member's line. The DOS error becomes the exit
    // code, and ONE.TXT is already there, empty, because the file is created before its line is
    // written.
    fake::fail_call(fake::Service::file_write, 1, 6);
    Outcome r = run_unspool_args({"UNSPOOL", "T.ZIP"});
    EXPECT_EQ(r.exit_code, 6);
    EXPECT_EQ(fake::file_bytes("C:\\ONE.TXT"), Bytes()) << "ended at its first line, before any data";
}

}  // namespace

namespace {

// The name of 258 letters is cut to 255, the longest kept, and the wrong CRC calls for an error
// line besides the member's own, so both must hold the name in full. This is not a Walk test, so
// it resets the machine itself.
TEST(WalkLines, TheLongestNameFitsEveryLine) {
    fake::reset();
    const std::string name(255, 'N');
    Member damaged = stored(name + "cut", "right");
    damaged.data = "wrong";
    Outcome r = run_unspool(archive({damaged}));
    EXPECT_EQ(r.console, member_line(" Extract: ", name, 5) + " CRC error [data damaged] on file [" + name + "] \r\n");
}

}  // namespace
