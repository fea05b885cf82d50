// Floppy volumes: names, headers, how a file is cut to the room on each disk, the disk
// formats against what mtools makes of them, and the disk set on the file system.
#include <gtest/gtest.h>

#include <numeric>
#include <unistd.h>

#include "tests/tools/tool_test_support.h"
#include "tools/dist/disk_set.h"
#include "tools/dist/volumes.h"

namespace tools_test {
namespace {
namespace fs = std::filesystem;

// Cuts files into floppy volumes in memory, then writes whole disk sets, and checks the bytes,
// names and files that come out. A volume is a 16-byte header, holding the name and a
// little-endian number, followed by a slice of the file. The splitting tests read the numbers with
// number_of and strip the headers with joined, so a lost, repeated or reordered byte shows as a
// difference from the input. The disk set tests work in temporary folders, and the two tests that
// need mtools skip themselves when mformat cannot be run.
Bytes joined(const std::vector<dist::Volume>& volumes) {
    Bytes out;
    for (const dist::Volume& v : volumes) out.insert(out.end(), v.bytes.begin() + dist::VOLUME_HEADER_SIZE, v.bytes.end());
    return out;
}

// Bytes 14 and 15 hold the number, low byte first. The cast to a signed 16-bit value matters for
// the last volume: FF FF becomes -1 here, where a plain int would give 65535 and not equal
// LAST_VOLUME.
int16_t number_of(const dist::Volume& v) { return static_cast<int16_t>(v.bytes[14] | v.bytes[15] << 8); }

// Volume 1 keeps the whole name. Volume n after it takes at most four letters of the base name,
// then n - 1 in four digits, then the extension: mvarc.zip as volume 11 becomes MVAR + 0010 +
// .ZIP. A shorter base such as A is not padded.
TEST(Volumes, FileNamesOfEachVolume) {
    struct Case {
        const char* whole;
        int number;
        const char* expected;
    } cases[] = {
        {"MVARC.ZIP", 1, "MVARC.ZIP"},    {"MVARC.ZIP", 2, "MVAR0001.ZIP"}, {"MVARC.ZIP", 3, "MVAR0002.ZIP"},
        {"mvarc.zip", 11, "MVAR0010.ZIP"}, {"A.ZIP", 2, "A0001.ZIP"},       {"GAME", 2, "GAME0001"},
    };
    for (const Case& c : cases) EXPECT_EQ(dist::volume_file_name(c.whole, c.number), c.expected) << c.whole << " " << c.number;
}

TEST(Volumes, HeaderHoldsUpperCaseNameAndNumber) {
    auto first = dist::volume_header("mvarc.zip", 1);
    const uint8_t expected_first[16] = {'M', 'V', 'A', 'R', 'C', '.', 'Z', 'I', 'P', 0, 0, 0, 0, 0, 0x01, 0x00};
    EXPECT_TRUE(std::equal(first.begin(), first.end(), expected_first));
    auto last = dist::volume_header("MVARC.ZIP", dist::LAST_VOLUME);
    EXPECT_EQ(last[14], 0xFF);
    EXPECT_EQ(last[15], 0xFF);
}

TEST(Volumes, FileIsCutToEachDisksRoomAndJoinsBack) {
    Bytes data = random_bytes(1000, 1);
    const uint32_t room[] = {300, 200};  // disk 1, then every later disk
    std::vector<dist::Volume> volumes;
    std::string error;
    ASSERT_TRUE(dist::split_into_volumes("MVARC.ZIP", data, room, volumes, error)) << error;
    ASSERT_EQ(volumes.size(), 5u);  // 284 + 3 * 184 = 836, and 164 on the fifth
    EXPECT_EQ(volumes[0].bytes.size(), 300u);
    EXPECT_EQ(volumes[1].bytes.size(), 200u);
    EXPECT_EQ(volumes[4].bytes.size(), 16u + 164);
    EXPECT_EQ(volumes[4].file_name, "MVAR0004.ZIP");
    // The first four volumes count from 1, but the fifth carries LAST_VOLUME in place of 5 to mark
    // the end of the set. Its file name still counts on, as MVAR0004.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(number_of(volumes[i]), i + 1);
    EXPECT_EQ(number_of(volumes[4]), dist::LAST_VOLUME);
    EXPECT_EQ(joined(volumes), data);
}

TEST(Volumes, FileThatFitsOneDiskIsOneLastVolume) {
    // 284 bytes and the 16 of the header fill the 300 exactly, which must not start an empty
    // second volume. Zero bytes still give one volume, made of the header alone.
    for (size_t size : {0u, 1u, 284u}) {
        Bytes data = random_bytes(size, 2);
        const uint32_t room[] = {300};
        std::vector<dist::Volume> volumes;
        std::string error;
        ASSERT_TRUE(dist::split_into_volumes("MVARC.ZIP", data, room, volumes, error)) << error;
        ASSERT_EQ(volumes.size(), 1u) << size;
        EXPECT_EQ(number_of(volumes[0]), dist::LAST_VOLUME);
        EXPECT_EQ(joined(volumes), data);
    }
}

TEST(Volumes, RefusesRoomWithoutSpaceForHeaderAndDataAndNonDosNames) {
    Bytes data = random_bytes(100, 3);
    std::vector<dist::Volume> volumes;
    std::string error;
    const uint32_t no_room[] = {16};
    EXPECT_FALSE(dist::split_into_volumes("MVARC.ZIP", data, no_room, volumes, error));
    EXPECT_NE(error.find("too small"), std::string::npos) << error;
    // 100 bytes and the header need 116, so disk 1 takes the whole file and the 10 bytes of disk 2
    // do not matter.
    const uint32_t later_disks_too_small[] = {1000, 10};
    EXPECT_TRUE(dist::split_into_volumes("MVARC.ZIP", data, later_disks_too_small, volumes, error));
    // Here disk 1 takes 50 - 16 = 34 bytes; the other 66 need disk 2, whose 10 bytes cannot hold
    // even the header.
    const uint32_t second_disk_too_small[] = {50, 10};
    EXPECT_FALSE(dist::split_into_volumes("MVARC.ZIP", data, second_disk_too_small, volumes, error));
    EXPECT_NE(error.find("disk 2"), std::string::npos) << error;

    const uint32_t room[] = {1000};
    // One broken rule apiece: base over eight characters, extension over three, a second dot, no
    // base, a folder, a drive.
    for (const char* bad : {"TOOLONGNAME.ZIP", "MVARC.ZIPS", "A.B.C", ".ZIP", "GAME/MVARC.ZIP", "C:MVARC.ZIP"})
        EXPECT_FALSE(dist::split_into_volumes(bad, data, room, volumes, error)) << bad;
}

TEST(Volumes, RoomOfAFloppyBesideOtherFilesCountsWholeClusters) {
    dist::DiskFormat f = *dist::parse_disk_format("1.44M");
    const uint64_t beside[] = {1, 513};
    // With 512-byte clusters the 1-byte file takes one and the 513-byte file two, so 3 of the 2847
    // are gone.
    EXPECT_EQ(dist::room_beside(f, beside), (2847u - 3) * 512);
    dist::DiskFormat bytes = *dist::parse_disk_format("5000");
    EXPECT_EQ(bytes.capacity(), 5000u);
    EXPECT_FALSE(dist::parse_disk_format("1.3M"));
    EXPECT_FALSE(dist::parse_disk_format("0"));
}

TEST(Volumes, FloppyCapacitiesAreWhatMtoolsFormats) {
    TempDir dir;
    if (run_program(dir.path(), {"/usr/bin/mformat", "--version"}).exit_code != 0) GTEST_SKIP() << "mtools is not installed";
    for (const char* name : {"1.44M", "1.2M", "720K", "360K"}) {
        dist::DiskFormat f = *dist::parse_disk_format(name);
        fs::path image = dir.path() / "d.img";
        fs::remove(image);
        ASSERT_EQ(run_program(dir.path(), {"/usr/bin/mformat", "-C", "-f", std::to_string(f.image_kilobytes), "-i",
                                           image.string(), "::"}).exit_code, 0);
        std::string listing = run_program(dir.path(), {"/usr/bin/mdir", "-i", image.string(), "::"}).output;
        std::string free_bytes;
        // The free space may be printed in groups of digits, so the digits are gathered without
        // the gaps. Clearing at each line end leaves those of the last line, in front of "bytes
        // free".
        for (char c : listing.substr(0, listing.rfind("bytes free")))
            if (c >= '0' && c <= '9') free_bytes += c;
            else if (c == '\n') free_bytes.clear();
        EXPECT_EQ(free_bytes, std::to_string(f.capacity())) << name << "\n" << listing;
    }
}

TEST(DiskSet, WritesFoldersAndReplacesAnEarlierSet) {
    TempDir dir;
    // A folder named like a disk beyond the new set's two stands for a leftover of a longer,
    // earlier set.
    fs::create_directories(dir.path() / "set" / "disk7");
    write_bytes(dir.path() / "set" / "keep.txt", {1});
    std::vector<dist::DiskContents> disks = {{{"A.BIN", {1, 2, 3}, false}, {"B.BIN", {}, false}}, {{"C.BIN", {4}, false}}};
    std::string error;
    ASSERT_TRUE(dist::write_disk_set(dir.path() / "set", disks, dist::default_disk_format(), false, {}, error)) << error;
    EXPECT_EQ(read_bytes(dir.path() / "set" / "disk1" / "A.BIN"), (Bytes{1, 2, 3}));
    EXPECT_TRUE(fs::exists(dir.path() / "set" / "disk1" / "B.BIN"));
    EXPECT_EQ(read_bytes(dir.path() / "set" / "disk2" / "C.BIN"), Bytes{4});
    EXPECT_FALSE(fs::exists(dir.path() / "set" / "disk7"));  // of the earlier set
    EXPECT_TRUE(fs::exists(dir.path() / "set" / "keep.txt"));  // not ours: left alone
    EXPECT_FALSE(fs::exists(dir.path() / "set" / ".partial-set"));
}

TEST(DiskSet, UnwritableFolderFailsNamingItAndLeavesNothing) {
    if (::geteuid() == 0) {
        // root writes anywhere: a folder that is a file stands in for one we may not write
        TempDir dir;
        write_bytes(dir.path() / "file", {1});
        std::string error;
        EXPECT_FALSE(dist::write_disk_set(dir.path() / "file" / "set", {{{"A.BIN", {1}, false}}},
                                          dist::default_disk_format(), false, {}, error));
        EXPECT_NE(error.find((dir.path() / "file").string()), std::string::npos) << error;
        return;
    }
    TempDir dir;
    fs::create_directories(dir.path() / "locked");
    // Without write permission nothing can be created inside, while read and execute let is_empty
    // list the folder afterwards.
    fs::permissions(dir.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    std::string error;
    EXPECT_FALSE(dist::write_disk_set(dir.path() / "locked", {{{"A.BIN", {1}, false}}}, dist::default_disk_format(),
                                      false, {}, error));
    EXPECT_NE(error.find("locked"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_empty(dir.path() / "locked"));
}

TEST(DiskSet, FloppyImagesHoldEachDisksFiles) {
    TempDir dir;
    if (run_program(dir.path(), {"/usr/bin/mformat", "--version"}).exit_code != 0) GTEST_SKIP() << "mtools is not installed";
    Bytes big = random_bytes(300000, 4);
    std::vector<dist::DiskContents> disks = {{{"INSTALL.EXE", big, false}}, {{"MVAR0001.ZIP", {9, 9}, false}}};
    std::string error;
    // With true the set is written as diskN.img files, not folders, and each image has the full
    // 720 KB however little it holds. mcopy then reads INSTALL.EXE back, so a separate program
    // judges the file system inside.
    ASSERT_TRUE(dist::write_disk_set(dir.path(), disks, *dist::parse_disk_format("720K"), true, {}, error)) << error;
    for (int disk = 1; disk <= 2; ++disk) EXPECT_EQ(fs::file_size(dir.path() / ("disk" + std::to_string(disk) + ".img")), 720u * 1024);
    ProgramRun copy = run_program(dir.path(), {"/usr/bin/mcopy", "-i", (dir.path() / "disk1.img").string(), "::INSTALL.EXE",
                                               (dir.path() / "back.exe").string()});
    ASSERT_EQ(copy.exit_code, 0) << copy.output;
    EXPECT_EQ(read_bytes(dir.path() / "back.exe"), big);
}

}  // namespace
}  // namespace tools_test
