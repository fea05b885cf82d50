// Real archives made by DOS-era archivers: every member of methods 0 to 6 must come out
// with the size and CRC-32 its local header gives, with one clean line on the console.
// They live beside the repository (../shared/fixtures) and are never copied into it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/fake/fake_platform.h"
#include "tests/unspool/unspool_run.h"

using namespace unspool_test;

namespace {

const std::filesystem::path FIXTURES = UNSPOOL_FIXTURE_DIR;

struct LocalEntry {
    std::string name;
    uint16_t method, flags;
    uint32_t crc, size;
};

uint32_t le(const Bytes& b, size_t at, int width) {
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b.at(at + i));
    return v;
}

// The members as the local headers list them, read independently of the extractor.
std::vector<LocalEntry> local_entries(const Bytes& zip) {
    std::vector<LocalEntry> list;
    for (size_t at = 0; at + 30 <= zip.size() && zip.compare(at, 4, "PK\3\4") == 0;) {
        LocalEntry e{zip.substr(at + 30, le(zip, at + 26, 2)), static_cast<uint16_t>(le(zip, at + 8, 2)),
                     static_cast<uint16_t>(le(zip, at + 6, 2)), le(zip, at + 14, 4), le(zip, at + 22, 4)};
        at += 30 + le(zip, at + 26, 2) + le(zip, at + 28, 2) + le(zip, at + 18, 4);
        list.push_back(e);
    }
    return list;
}

std::string label_of(uint16_t method) {
    return method == 0 ? " Extract: " : method == 1 ? "UnShrink: " : method == 6 ? " Explode: " : "  Expand: ";
}

class Fixture : public ::testing::TestWithParam<std::string> {};

TEST_P(Fixture, EveryMemberMatchesItsSizeAndCrc) {
    const std::filesystem::path path = FIXTURES / GetParam();
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no fixture archives at " << FIXTURES << " (they live beside the repository)";
    std::ifstream in(path, std::ios::binary);
    const Bytes zip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<LocalEntry> members = local_entries(zip);
    ASSERT_FALSE(members.empty());

    fake::reset();
    Outcome r = run_unspool(zip);
    std::string expected_console;
    for (const LocalEntry& m : members) {
        SCOPED_TRACE(m.name);
        ASSERT_LE(m.method, 6);
        const Bytes out = file_or_empty("C:\\" + m.name);
        EXPECT_EQ(out.size(), m.size);
        EXPECT_EQ(crc32_of(out), m.crc);
        expected_console += member_line(label_of(m.method), m.name, m.size);
    }
    EXPECT_EQ(r.console, expected_console);
    EXPECT_EQ(r.exit_code, 0);
}

INSTANTIATE_TEST_SUITE_P(Archives, Fixture,
                         ::testing::Values("shrink-small.zip", "shrink.zip", "reduce1.zip", "reduce2.zip",
                                           "reduce3.zip", "reduce4.zip", "reduce4-small.zip",
                                           "implode-4k2t-small.zip", "implode-4k2t.zip", "implode-8k3t.zip"),
                         [](const auto& info) {
                             std::string n;
                             for (char c : info.param) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return n;
                         });

}  // namespace

#include "tests/unspool/hand_built.h"

namespace {

// The hand-built archives (every method and setting, long enough for several windows)
// come out clean: no CRC line, one line per member; the damaged ones say so.
TEST(HandBuilt, ArchivesExtractWithTheirCrcs) {
    for (const auto& [name, zip] : hand_built_archives()) {
        SCOPED_TRACE(name);
        // The archives cut short end in an error line rather than a member; their rows are
        // in archive_test.cpp.
        if (name.rfind("CUT", 0) == 0) continue;
        fake::reset();
        Outcome r = run_unspool(zip);
        const size_t members = local_entries(zip).size();
        // In DAMAGED.ZIP only FREED.TXT and LOOP.TXT carry the CRC of what they give (the
        // bytes up to the broken link), and NOCODE.BIN that of the bytes its codes that
        // match no entry give.
        const size_t crc_lines = name == "DAMAGED.ZIP" ? members - 3 : 0;
        size_t found = 0;
        for (size_t at = r.console.find("CRC error"); at != std::string::npos; at = r.console.find("CRC error", at + 1)) ++found;
        EXPECT_EQ(found, crc_lines) << r.console;
        EXPECT_EQ(static_cast<size_t>(std::count(r.console.begin(), r.console.end(), '\r')), members + crc_lines);
    }
}

}  // namespace
