// The packer's encoders are right when the project's extractor recreates their input.
// Every coding packs the same table of inputs into one archive; the host extractor must
// give back every member byte for byte. The encoders' own counts then show that the
// table reaches what it is meant to: 13-bit codes and partial clears, the largest
// distance of each dictionary, the longest lengths.
#include <gtest/gtest.h>

#include <algorithm>

#include "tool_test_support.h"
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
    packer::shrink(input("text and noise"), &stats);
    EXPECT_EQ(stats.widest_code_bits, 13);
    EXPECT_GE(stats.partial_clears, 3);
    packer::shrink(input("a run of 70000 bytes"), &stats);
    EXPECT_EQ(stats.partial_clears, 0);  // a run needs few entries: no clearing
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
