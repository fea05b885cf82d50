// The packer's encoders are right when the project's extractor recreates their input.
// Every coding packs the same table of inputs into one archive; the host extractor must
// give back every member byte for byte, and so must 7-Zip, a reader of shrunk and
// imploded members that is not ours. The encoders' own counts then show that the table
// reaches what it is meant to: 13-bit codes and partial clears, clears at every width,
// the largest distance of each dictionary, the longest lengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <unistd.h>

#include "tests/tools/tool_test_support.h"
#include "tools/packer/crc32.h"
#include "tools/packer/implode.h"
#include "tools/packer/methods.h"
#include "tools/packer/reduce.h"
#include "tools/packer/shrink.h"
#include "tools/packer/zip_archive.h"

namespace tools_test {
namespace {

std::string member_name(size_t index) {
    return "T" + std::to_string(index / 10) + std::to_string(index % 10) + ".BIN";
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

namespace fs = std::filesystem;

// 7-Zip's command-line program, from PATH.
std::optional<fs::path> seven_zip(std::string& why) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    for (size_t at = 0; at <= dirs.size();) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        for (const char* name : {"7zz", "7z"}) {
            fs::path candidate = fs::path(dirs.substr(at, end - at)) / name;
            if (!candidate.parent_path().empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        at = end + 1;
    }
    why = "7-Zip (7zz) is not installed";
    return std::nullopt;
}

bool seven_zip_reads(const packer::Coding& coding) {
    return coding.method == packer::METHOD_SHRUNK || coding.method == packer::METHOD_IMPLODED;
}

packer::ArchiveMember member_of(const std::string& name, const Bytes& data, packer::Encoded encoded) {
    return {name, std::move(encoded), packer::crc32(data), static_cast<uint32_t>(data.size()),
            packer::dos_stamp(1991, 10, 31, 12, 0, 0)};
}

// Extracts dir/T.ZIP with 7-Zip into dir/7z and compares each member with its input.
void expect_seven_zip_recreates(const fs::path& dir, const std::vector<std::pair<std::string, const Bytes*>>& expected) {
    std::string why;
    auto program = seven_zip(why);
    if (!program) GTEST_SKIP() << why;
    ProgramRun run = run_program(dir, {program->string(), "x", "-y", "-o" + (dir / "7z").string(), "T.ZIP"});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    for (const auto& [name, bytes] : expected) {
        ASSERT_TRUE(fs::exists(dir / "7z" / name)) << name << "\n" << run.output;
        Bytes back = read_bytes(dir / "7z" / name);
        EXPECT_TRUE(back == *bytes) << name << ": " << back.size() << " bytes back of " << bytes->size();
    }
}

using Expected = std::vector<std::pair<std::string, const Bytes*>>;

// One archive of `members` through the host extractor, one of `seven_members` (those 7-Zip
// reads) through 7-Zip: each member named in the lists must come back as its bytes.
void expect_both_readers_recreate(const fs::path& unspool, const std::vector<packer::ArchiveMember>& members,
                                  const Expected& expected, const std::vector<packer::ArchiveMember>& seven_members,
                                  const Expected& seven_expected) {
    TempDir dir;
    write_bytes(dir.path() / "T.ZIP", packer::archive_bytes(members));
    ProgramRun run = extract(unspool, dir.path(), "T.ZIP");
    EXPECT_EQ(count_of(run.output, "error"), 0u) << run.output;
    for (const auto& [name, bytes] : expected) EXPECT_TRUE(read_bytes(dir.path() / name) == *bytes) << name;
    TempDir seven;
    write_bytes(seven.path() / "T.ZIP", packer::archive_bytes(seven_members));
    expect_seven_zip_recreates(seven.path(), seven_expected);
}

class RoundTrip : public ::testing::TestWithParam<packer::Coding> {};

TEST_P(RoundTrip, ExtractorRecreatesEveryInput) {
    std::string why;
    auto unspool = host_unspool(why);
    if (!unspool) GTEST_SKIP() << why;

    const packer::MethodChoice choice{false, GetParam()};
    const std::vector<NamedInput> inputs = round_trip_inputs();
    std::vector<packer::ArchiveMember> members;
    for (size_t i = 0; i < inputs.size(); ++i)
        members.push_back(packer::make_member(member_name(i), inputs[i].bytes, choice, packer::dos_stamp(1991, 10, 31, 12, 0, 0)));
    TempDir dir;
    write_bytes(dir.path() / "T.ZIP", packer::archive_bytes(members));

    ProgramRun run = extract(*unspool, dir.path(), "T.ZIP");
    EXPECT_EQ(count_of(run.output, "  done.\r\n"), inputs.size()) << run.output;
    EXPECT_EQ(count_of(run.output, "error"), 0u) << run.output;
    for (size_t i = 0; i < inputs.size(); ++i) {
        Bytes back = read_bytes(dir.path() / member_name(i));
        EXPECT_TRUE(back == inputs[i].bytes) << inputs[i].label << ": " << back.size() << " bytes back of "
                                             << inputs[i].bytes.size();
    }
    if (seven_zip_reads(GetParam())) {
        std::vector<std::pair<std::string, const Bytes*>> expected;
        for (size_t i = 0; i < inputs.size(); ++i) expected.push_back({member_name(i), &inputs[i].bytes});
        expect_seven_zip_recreates(dir.path(), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCoding, RoundTrip, ::testing::ValuesIn(packer::all_codings().begin(), packer::all_codings().end()),
                         [](const ::testing::TestParamInfo<packer::Coding>& info) {
                             std::string name = packer::coding_name(info.param);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

const Bytes& input(const std::string& label) {
    static const std::vector<NamedInput> inputs = round_trip_inputs();
    for (const NamedInput& i : inputs)
        if (i.label == label) return i.bytes;
    throw std::runtime_error("no input " + label);
}

TEST(ShrinkCoverage, TextReachesThirteenBitCodesAndPartialClears) {
    packer::ShrinkStats stats;
    packer::shrink(input("text and noise"), 13, &stats);
    EXPECT_EQ(stats.widest_code_bits, 13);
    EXPECT_GE(stats.partial_clears, 3);
    packer::shrink(input("a run of 70000 bytes"), &stats);
    EXPECT_EQ(stats.partial_clears, 0);  // a run needs few entries: no clearing
    // Bytes that do not compress are coded shortest with narrow codes, cleared often;
    // text with long repeats is worth the wide ones.
    packer::shrink(input("random bytes"), &stats);
    EXPECT_LT(stats.clear_width, 12);
    EXPECT_EQ(stats.widest_code_bits, stats.clear_width);
    packer::shrink(input("text of 200000 bytes"), &stats);
    EXPECT_GE(stats.clear_width, 13);
}

// Each clearing limit is a way of writing the stream that the readers must follow: the
// clear comes before the table is full, the codes stay narrow, and a clear held back
// because the last code was a leaf lets the table grow one past the limit. Without
// clearing, the full table stays as it is to the end; watched, it is cleared when the
// data changes.
TEST(ShrinkClearingLimits, EveryLimitRoundTripsThroughBothReaders) {
    std::string why;
    auto unspool = host_unspool(why);
    if (!unspool) GTEST_SKIP() << why;
    // Text that fills the dictionary, then bytes it does not fit: the watch of the full
    // dictionary sees the change and clears.
    Bytes text_then_noise = english_text(100000, 21);
    const Bytes noise = random_bytes(60000, 22);
    text_then_noise.insert(text_then_noise.end(), noise.begin(), noise.end());
    const std::vector<std::string> labels = {"random bytes", "text and noise", "executable", "one byte", "text, noise"};
    std::vector<packer::ArchiveMember> members;
    std::vector<std::pair<std::string, const Bytes*>> expected;
    for (int width = 9; width <= packer::SHRINK_CLEAR_WHEN_WORSE; ++width)
        for (size_t i = 0; i < labels.size(); ++i) {
            SCOPED_TRACE(labels[i] + " cleared at " + std::to_string(width) + " bits");
            const Bytes& data = labels[i] == "text, noise" ? text_then_noise : input(labels[i]);
            packer::ShrinkStats stats;
            packer::Encoded encoded{{packer::METHOD_SHRUNK, 0}, packer::shrink(data, width, &stats)};
            if (labels[i] == "text, noise" && width == packer::SHRINK_CLEAR_WHEN_WORSE) {
                EXPECT_EQ(stats.widest_code_bits, 13);
                EXPECT_GT(stats.partial_clears, 0);
            } else if (labels[i] == "text and noise" && width == packer::SHRINK_CLEAR_WHEN_WORSE) {
                EXPECT_EQ(stats.widest_code_bits, 13);
            } else if (labels[i] == "text and noise" && width == packer::SHRINK_NO_CLEARING) {
                EXPECT_EQ(stats.widest_code_bits, 13);
                EXPECT_EQ(stats.partial_clears, 0);
            } else if (labels[i] == "text and noise") {
                EXPECT_EQ(stats.widest_code_bits, width);
                EXPECT_GT(stats.partial_clears, 0);
                EXPECT_GT(stats.clears_held_back, 0u);
            }
            std::string name = "W" + std::to_string(width) + "I" + std::to_string(i) + ".BIN";
            members.push_back(member_of(name, data, std::move(encoded)));
            expected.push_back({name, &data});
        }
    TempDir dir;
    write_bytes(dir.path() / "T.ZIP", packer::archive_bytes(members));
    ProgramRun run = extract(*unspool, dir.path(), "T.ZIP");
    EXPECT_EQ(count_of(run.output, "error"), 0u) << run.output;
    for (const auto& [name, bytes] : expected) EXPECT_TRUE(read_bytes(dir.path() / name) == *bytes) << name;
    expect_seven_zip_recreates(dir.path(), expected);
}

struct ImplodeCase {
    uint16_t flags;
    uint32_t largest_distance;
    uint32_t longest_length;
};

TEST(ImplodeCoverage, LargestDistanceAndEscapedLengthOfEachSetting) {
    const ImplodeCase cases[] = {
        {0, 4096, 2 + 63 + 255},
        {packer::IMPLODE_FLAG_LITERAL_TREE, 4096, 3 + 63 + 255},
        {packer::IMPLODE_FLAG_8K_DICTIONARY, 8192, 2 + 63 + 255},
        {packer::IMPLODE_FLAG_8K_DICTIONARY | packer::IMPLODE_FLAG_LITERAL_TREE, 8192, 3 + 63 + 255},
    };
    for (const ImplodeCase& c : cases) {
        SCOPED_TRACE(c.flags);
        packer::ImplodeStats stats;
        packer::implode(input(c.largest_distance == 4096 ? "repeat 4096 back" : "repeat 8192 back"), c.flags, &stats);
        EXPECT_EQ(stats.longest_distance, c.largest_distance);
        packer::implode(input("a run of 70000 bytes"), c.flags, &stats);
        EXPECT_GT(stats.length_escapes, 0u);
        EXPECT_EQ(stats.longest_match, c.longest_length);
    }
    // Rare literals among many: the 16-bit limit binds, and the longest codes are used.
    const uint16_t literal_tree_settings[] = {packer::IMPLODE_FLAG_LITERAL_TREE,
                                              packer::IMPLODE_FLAG_LITERAL_TREE | packer::IMPLODE_FLAG_8K_DICTIONARY};
    for (uint16_t flags : literal_tree_settings) {
        packer::ImplodeStats stats;
        packer::implode(input("bytes of Fibonacci counts"), flags, &stats);
        EXPECT_EQ(stats.longest_code, 16u) << flags;
    }
    // The 4 KB dictionary cannot reach 8192 back: that block costs it literals.
    packer::ImplodeStats stats;
    packer::implode(input("repeat 8192 back"), 0, &stats);
    EXPECT_LT(stats.longest_distance, 8192u);
}

TEST(ReduceCoverage, LargestDistanceAndLongestLengthOfEachFactor) {
    const char* blocks[] = {"repeat 512 back", "repeat 1024 back", "repeat 2048 back", "repeat 4096 back"};
    for (int factor = 1; factor <= 4; ++factor) {
        SCOPED_TRACE(factor);
        packer::ReduceStats stats;
        packer::reduce(input(blocks[factor - 1]), factor, &stats);
        EXPECT_EQ(stats.longest_distance, 256u << factor);
        packer::reduce(input("a run of 70000 bytes"), factor, &stats);
        EXPECT_EQ(stats.longest_match, (0xFFu >> factor) + 255 + 3);
        packer::reduce(input("text of 200000 bytes"), factor, &stats);
        EXPECT_GT(stats.follower_sets, 20u);  // text has strong byte pairs
        EXPECT_LE(stats.followers, 256u * 63);
    }
}

// best finds matches once for all eight LZ77 codings; each parser must take from that
// table only what its own window and lengths allow. Every coding made from the shared
// table comes back through the extractor (and 7-Zip for imploding).
TEST(SharedMatchSearch, EveryCodingFromTheSharedTableRoundTrips) {
    std::string why;
    auto unspool = host_unspool(why);
    if (!unspool) GTEST_SKIP() << why;
    const std::vector<std::string> labels = {"repeat 512 back", "repeat 1024 back", "repeat 4096 back",
                                             "repeat 8192 back", "a run of 70000 bytes", "executable"};
    std::vector<packer::ArchiveMember> members, imploded;
    std::vector<std::pair<std::string, const Bytes*>> expected, expected_imploded;
    for (size_t i = 0; i < labels.size(); ++i) {
        const Bytes& data = input(labels[i]);
        const packer::MatchTable shared(data, packer::covering(packer::implode_match_search(), packer::reduce_match_search()));
        for (const packer::Coding& coding : packer::all_codings()) {
            std::optional<std::vector<uint8_t>> coded;
            if (coding.method == packer::METHOD_IMPLODED)
                coded = packer::implode(data, coding.flags, shared, SIZE_MAX);
            else if (coding.method >= packer::METHOD_REDUCED_1 && coding.method <= packer::METHOD_REDUCED_4)
                coded = packer::reduce(data, coding.method - packer::METHOD_REDUCED_1 + 1, shared, SIZE_MAX);
            else
                continue;
            ASSERT_TRUE(coded) << labels[i];
            std::string name = "S" + std::to_string(i) + "M" + std::to_string(coding.method) + "F" +
                               std::to_string(coding.flags) + ".BIN";
            members.push_back(member_of(name, data, {coding, *coded}));
            expected.push_back({name, &data});
            if (coding.method == packer::METHOD_IMPLODED) {
                imploded.push_back(members.back());
                expected_imploded.push_back(expected.back());
            }
        }
    }
    expect_both_readers_recreate(*unspool, members, expected, imploded, expected_imploded);
}

// "best" chooses among the settings' parses before it writes a member, and writes the
// smallest inputs with other code lengths than the rest: whatever it chose comes back
// through both readers.
TEST(BestRoundTrip, EveryInputComesBackWhateverCodingWasChosen) {
    std::string why;
    auto unspool = host_unspool(why);
    if (!unspool) GTEST_SKIP() << why;
    std::vector<NamedInput> inputs = round_trip_inputs();
    inputs.push_back({"700 bytes of text", english_text(700, 31)});
    std::vector<packer::ArchiveMember> members, read_by_both;
    std::vector<std::pair<std::string, const Bytes*>> expected, expected_by_both;
    bool small_imploded = false;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::string name = member_name(i);
        members.push_back(packer::make_member(name, inputs[i].bytes, {true, {}}, packer::dos_stamp(1991, 10, 31, 12, 0, 0)));
        expected.push_back({name, &inputs[i].bytes});
        if (seven_zip_reads(members.back().encoded.coding)) {
            read_by_both.push_back(members.back());
            expected_by_both.push_back(expected.back());
        }
        small_imploded |= inputs[i].bytes.size() < 1024 && members.back().encoded.coding.method == packer::METHOD_IMPLODED;
    }
    EXPECT_TRUE(small_imploded);  // the small text is imploded: the quicker lengths are written
    expect_both_readers_recreate(*unspool, members, expected, read_by_both, expected_by_both);
}

// Compression, not only decodability: text shrinks well under every method, random
// bytes grow no more than each format's own overhead, and "best" is never worse than
// storing.
TEST(Compression, EveryMethodCompressesTextAndBoundsRandomData) {
    const Bytes& text = input("text of 200000 bytes");
    const Bytes& noise = input("random bytes");
    for (const packer::Coding& coding : packer::all_codings()) {
        if (coding.method == packer::METHOD_STORED) continue;
        SCOPED_TRACE(packer::coding_name(coding));
        EXPECT_LT(packer::encode(text, coding).data.size(), text.size() / 3);
        size_t noise_size = packer::encode(noise, coding).data.size();
        if (coding.method == packer::METHOD_IMPLODED) {
            EXPECT_LT(noise_size, noise.size() * 9 / 8 + 600);  // a flag bit a literal, and the trees
        } else if (coding.method != packer::METHOD_SHRUNK) {
            EXPECT_LT(noise_size, noise.size() + 400);  // a 1 bit only where followers exist
        }
    }
    const packer::MethodChoice best{true, {}};
    EXPECT_EQ(packer::encode(noise, best).data.size(), noise.size());
    EXPECT_LT(packer::encode(text, best).data.size(), packer::encode(text, packer::Coding{packer::METHOD_SHRUNK, 0}).data.size());
}

}  // namespace
}  // namespace tools_test
