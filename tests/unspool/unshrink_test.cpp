// Method 1: LZW codes of 9 to 13 bits, control pairs, partial clears, and the guards
// that end a damaged member.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "platform/fake/fake_platform.h"
#include "tests/unspool/decoder_cases.h"
#include "tests/unspool/stream_builders.h"
#include "tests/unspool/unspool_run.h"

using namespace unspool_test;

namespace {

// The output of `data` as a member that declares room enough for all of it.
Bytes unshrunk(const Bytes& data) {
    fake::reset();
    Member m = coded("OUT.BIN", 1, data, "");
    m.uncompressed_size = 1 << 20;
    run_unspool(archive({m}));
    return file_or_empty("C:\\OUT.BIN");
}

// The table of cases (decoder_cases.h): the dictionary as it grows, control pairs, and
// damaged data that ends the member with what came before.
TEST(Unshrink, DecodesTheCasesOfItsTable) {
    for (const DecoderCase& c : unshrink_cases()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(unshrunk(c.data), c.expected);
    }
}

TEST(Unshrink, ControlPairsAreReadAtTheCurrentWidthAndWidenWhatFollows) {
    Codes s;
    s.code(65).widen().code(66).code(257).widen().code(258).code(256).code(2).code(67);
    EXPECT_EQ(s.width, 11);
    EXPECT_EQ(unshrunk(s.w.bytes()), "ABABBAC");
}

TEST(Unshrink, ACodeCutShortByTheEndOfTheDataIsDropped) {
    Codes s;
    s.code(65).code(66);
    s.w.put_bits(0x1F, 5);  // the start of a third code
    EXPECT_EQ(unshrunk(s.w.bytes()), "AB");
}

TEST(Unshrink, AFullDictionaryStillDecodesAndAPartialClearFreesIt) {
    Codes s;
    s.code(65);
    for (int i = 0; i < 4; ++i) s.widen();
    for (int i = 0; i < 8191 - 256; ++i) s.code(65);  // defines 257 to 8191, all "AA"
    s.code(8191).code(66).clear().code(67).code(257);
    EXPECT_EQ(unshrunk(s.w.bytes()), Bytes(1 + 7935, 'A') + "AA" + "B" + "C" + "BC");
}

TEST(Unshrink, LongStreamsWithPartialClearsDecodeToTheirInput) {
    std::mt19937 random(7);
    Bytes text, runs, binary;
    static const char* words[] = {"gate ", "tower ", "key ", "\r\n", "of ", "MORVA "};
    while (text.size() < 50000) text += words[random() % 6];
    for (int i = 0; runs.size() < 50000; ++i) runs += Bytes(static_cast<size_t>(1 + random() % 3000), static_cast<char>('a' + i % 3));
    for (int i = 0; i < 30000; ++i) binary.push_back(static_cast<char>(random() % 7 == 0 ? random() : i & 0x3F));
    struct Case {
        const char* what;
        const Bytes& input;
        uint32_t clear_at;
    };
    for (const Case& c : {Case{"text, full dictionary", text, 8192}, Case{"text, clears", text, 600},
                          Case{"runs, clears", runs, 300}, Case{"binary, clears", binary, 2000}}) {
        SCOPED_TRACE(c.what);
        int clears = 0;
        const Bytes coded = shrink_encode(c.input, c.clear_at, &clears);
        EXPECT_EQ(clears > 0, c.clear_at < 8192);
        const Bytes out = unshrunk(coded);
        ASSERT_EQ(out.size(), c.input.size());
        EXPECT_TRUE(out == c.input);
    }
}

}  // namespace

namespace {

TEST(Unshrink, StopsAtTheDeclaredSizeEvenMidString) {
    // 65 66 257 258 259 gives A B AB BA ABB; from there each code is the entry defined
    // just before it, so the strings grow for as long as the stream goes on.
    Codes s;
    for (uint32_t code : {65, 66, 257, 258, 259}) s.code(code);
    for (uint32_t code = 260; code < 512; ++code) s.code(code);
    const Bytes all = unshrunk(s.w.bytes());
    ASSERT_GT(all.size(), 10000u);
    ASSERT_EQ(all.substr(0, 12), "ABABBAABBBAA");
    for (size_t declared : {0, 1, 3, 4, 5, 8, 8193, 8194, 10000}) {
        SCOPED_TRACE(declared);
        fake::reset();
        const Bytes expected = all.substr(0, declared);
        const Outcome r = run_unspool(archive({coded("OUT.BIN", 1, s.w.bytes(), expected)}));
        EXPECT_EQ(file_or_empty("C:\\OUT.BIN"), expected);
        EXPECT_NE(r.console.find(member_line("UnShrink: ", "OUT.BIN", declared)), std::string::npos) << r.console;
    }
}

TEST(Unshrink, StopsAtTheDeclaredSizeBetweenLiterals) {
    // Literals one after another: the size may run out after any of them.
    Codes s;
    for (uint32_t code : {65, 66, 67, 68, 69, 70}) s.code(code);
    for (size_t declared : {2, 3, 5}) {
        SCOPED_TRACE(declared);
        fake::reset();
        const Bytes expected = Bytes("ABCDEF").substr(0, declared);
        run_unspool(archive({coded("OUT.BIN", 1, s.w.bytes(), expected)}));
        EXPECT_EQ(file_or_empty("C:\\OUT.BIN"), expected);
    }
}

}  // namespace
