// The archive records the packer writes, field by field, and the listing that reads
// them back.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/crc_oracle.h"
#include "tools/packer/crc32.h"
#include "tools/packer/implode.h"
#include "tools/packer/zip_archive.h"

namespace {

// Builds a small archive in memory and checks it at fixed byte offsets, then hands the same bytes
// to the lister. One text goes in twice, stored and imploded, so that coded and original sizes can
// be told apart. The offsets depend on one another: each record is found from the lengths or
// offsets of those before it, and a change in layout shows up in several checks.
uint32_t get16(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t get32(const std::vector<uint8_t>& b, size_t at) { return get16(b, at) | get16(b, at + 2) << 16; }

// The span only borrows the string's memory, so the string must outlive its use. A temporary made
// from a literal lasts just to the end of the full expression.
std::span<const uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(ZipArchive, CrcOfTheCheckString) { EXPECT_EQ(packer::crc32(bytes_of("123456789")), 0xCBF43926u); }

TEST(ZipArchive, DosStampPacksDateAndTime) {
    packer::DosStamp s = packer::dos_stamp(1991, 10, 31, 23, 59, 58);
    // Seconds are kept in units of two, so 58 becomes 29; an odd second could not be held.
    EXPECT_EQ(s.time, 23u << 11 | 59u << 5 | 29u);
    // The year counts from 1980, which turns 1991 into 11.
    EXPECT_EQ(s.date, 11u << 9 | 10u << 5 | 31u);
    EXPECT_EQ(packer::dos_stamp(1975, 6, 1, 0, 0, 0).date, 1u << 5 | 1u);  // before 1980: 1980-01-01
}

TEST(ZipArchive, HeadersCarrySizesCrcMethodAndFlags) {
    const std::string text = "THE LONG NIGHT OF MORVA. THE LONG NIGHT OF MORVA. THE LONG NIGHT.";
    const packer::DosStamp stamp = packer::dos_stamp(1991, 10, 31, 12, 0, 0);
    const uint16_t flags = packer::IMPLODE_FLAG_8K_DICTIONARY | packer::IMPLODE_FLAG_LITERAL_TREE;
    std::vector<packer::ArchiveMember> members = {
        packer::make_member("A.TXT", bytes_of(text), {false, {packer::METHOD_STORED, 0}}, stamp),
        packer::make_member("B.TXT", bytes_of(text), {false, {packer::METHOD_IMPLODED, flags}}, stamp),
    };
    std::vector<uint8_t> zip = packer::archive_bytes(members);

    // First local header.
    EXPECT_EQ(get32(zip, 0), 0x04034B50u);
    EXPECT_EQ(get16(zip, 4), 10u);
    EXPECT_EQ(get16(zip, 6), 0u);
    EXPECT_EQ(get16(zip, 8), 0u);
    EXPECT_EQ(get16(zip, 10), stamp.time);
    EXPECT_EQ(get16(zip, 12), stamp.date);
    EXPECT_EQ(get32(zip, 14), crc32_oracle(text));
    EXPECT_EQ(get32(zip, 18), text.size());
    EXPECT_EQ(get32(zip, 22), text.size());
    EXPECT_EQ(get16(zip, 26), 5u);
    EXPECT_EQ(get16(zip, 28), 0u);
    EXPECT_EQ(std::string(zip.begin() + 30, zip.begin() + 35), "A.TXT");
    // The data starts at 35: 30 bytes of fixed header and 5 of name, with no extra field.
    EXPECT_EQ(std::string(zip.begin() + 35, zip.begin() + 35 + static_cast<long>(text.size())), text);

    // Second local header: imploded, with both flag bits, sizes of the coded data.
    const size_t second = 35 + text.size();
    // The text has 65 characters, so the second header is at 35 + 65 = 100.
    EXPECT_EQ(get32(zip, second), 0x04034B50u);
    EXPECT_EQ(get16(zip, second + 6), flags);
    EXPECT_EQ(get16(zip, second + 8), 6u);
    EXPECT_EQ(get32(zip, second + 18), members[1].encoded.data.size());
    EXPECT_EQ(get32(zip, second + 22), text.size());

    // End record, then the central directory it points at.
    const size_t end = zip.size() - 22;
    // The end record is exactly the last 22 bytes only because the archive has no comment.
    EXPECT_EQ(get32(zip, end), 0x06054B50u);
    EXPECT_EQ(get16(zip, end + 8), 2u);
    EXPECT_EQ(get16(zip, end + 10), 2u);
    const size_t directory = get32(zip, end + 16);
    // The directory must reach right up to the end record, without a gap.
    EXPECT_EQ(get32(zip, end + 12), end - directory);
    EXPECT_EQ(get32(zip, directory), 0x02014B50u);
    EXPECT_EQ(get32(zip, directory + 42), 0u);  // offset of the first local header
    // A directory entry is 46 fixed bytes and the name; an extra field or comment would shift the
    // second one.
    const size_t second_entry = directory + 46 + 5;
    EXPECT_EQ(get32(zip, second_entry), 0x02014B50u);
    EXPECT_EQ(get16(zip, second_entry + 8), flags);
    EXPECT_EQ(get32(zip, second_entry + 42), second);

    auto listed = packer::list_members(zip);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_EQ((*listed)[1].name, "B.TXT");
    EXPECT_EQ((*listed)[1].coding, (packer::Coding{packer::METHOD_IMPLODED, flags}));
    EXPECT_EQ((*listed)[1].compressed_size, members[1].encoded.data.size());

    // The header and name take 35 bytes, so five bytes of data remain and the directory is gone.
    // The lister must refuse the whole archive and not return the first member alone.
    zip.resize(second + 40);  // cut inside the second member's data
    EXPECT_FALSE(packer::list_members(zip));
}

}  // namespace
