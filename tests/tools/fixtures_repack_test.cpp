// The real archives beside the repository were made by archivers of their day. Their
// members, extracted with our extractor, must match the CRC-32 their headers carry;
// packed again by our packer in the same coding, they must come back unchanged.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "tests/support/crc_oracle.h"
#include "tests/tools/tool_test_support.h"
#include "tools/packer/zip_archive.h"

namespace tools_test {
namespace {
namespace fs = std::filesystem;

// The extractor creates each member under its DOS name; the archives here hold 8.3
// names, some of them in lower case, so that name is the stored one in upper case.
std::string dos_name(std::string stored) {
    for (char& c : stored) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return stored;
}

TEST(FixtureRepack, RealMembersSurviveOurPackerInTheirOwnCoding) {
    auto fixtures = fixture_dir();
    if (!fixtures) GTEST_SKIP() << "no shared/fixtures beside the repository";
    std::string why;
    auto unspool = host_unspool(why);
    if (!unspool) GTEST_SKIP() << why;

    int members_checked = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(*fixtures)) {
        if (entry.path().extension() != ".zip") continue;
        SCOPED_TRACE(entry.path().filename().string());
        TempDir dir;
        Bytes original = read_bytes(entry.path());
        write_bytes(dir.path() / "REAL.ZIP", original);
        extract(*unspool, dir.path(), "REAL.ZIP");
        auto listed = packer::list_members(original);
        ASSERT_TRUE(listed);

        std::vector<packer::ArchiveMember> repacked;
        for (const packer::MemberInfo& m : *listed) {
            Bytes data = read_bytes(dir.path() / dos_name(m.name));
            ASSERT_EQ(crc32_oracle(std::span<const uint8_t>(data)), m.crc) << m.name;
            repacked.push_back(packer::make_member(m.name, data, {false, m.coding}, m.stamp));
            ++members_checked;
        }
        fs::create_directory(dir.path() / "again");
        write_bytes(dir.path() / "again" / "OURS.ZIP", packer::archive_bytes(repacked));
        extract(*unspool, dir.path() / "again", "OURS.ZIP");
        for (const packer::MemberInfo& m : *listed)
            EXPECT_TRUE(read_bytes(dir.path() / "again" / dos_name(m.name)) == read_bytes(dir.path() / dos_name(m.name)))
                << m.name;
    }
    EXPECT_GE(members_checked, 10);
}

}  // namespace
}  // namespace tools_test
