// Methods 2 to 5: follower sets, the DLE machine and its copies, for all four factors.
#include <gtest/gtest.h>

#include <array>

#include "platform/fake/fake_platform.h"
#include "tests/unspool/stream_builders.h"
#include "tests/unspool/unspool_run.h"

using namespace unspool_test;

namespace {

Bytes unreduced(uint16_t method, const Bytes& data, uint32_t size) {
    fake::reset();
    Member m = coded("OUT.BIN", method, data, Bytes(size, '?'));
    run_unspool(archive({m}));
    return file_or_empty("C:\\OUT.BIN");
}

// What a copy of `length` bytes from `distance` back appends to `out`.
Bytes with_copy(Bytes out, int distance, int length) {
    for (int i = 0; i < length; ++i) {
        long from = static_cast<long>(out.size()) - distance;
        out.push_back(from < 0 ? '\0' : out[from]);
    }
    return out;
}

Bytes sample(size_t n) {
    Bytes b;
    for (size_t i = 0; i < n; ++i) b.push_back(static_cast<char>((i * 37 + i / 7) & 0x7F));  // no 144
    return b;
}

TEST(Unreduce, PlainBytesAndTheDleMachine) {
    struct Case {
        const char* what;
        uint16_t method;
        Bytes prefix;                 // plain coded bytes first
        std::vector<uint8_t> dle;     // then these coded bytes
        uint32_t size;
        Bytes expected;
    };
    const Bytes ten = "0123456789";
    const Bytes six_hundred = sample(600);
    for (const Case& c : {
             Case{"empty sets: 8 plain bits a byte", 2, "hello", {}, 5, "hello"},
             Case{"size 0 produces nothing", 3, "hello", {}, 0, ""},
             Case{"144, 0 is a literal 144", 2, "a", {144, 0}, 2, "a\x90"},
             Case{"factor 1: 137 + 3 bytes from 6 back", 2, ten, {144, 0x7F, 10, 5}, 150, with_copy(ten, 6, 140)},
             Case{"factor 2: 3 + 3 bytes from 1 back", 3, ten, {144, 0x03, 0}, 16, with_copy(ten, 1, 6)},
             Case{"factor 3: length from the low 5 bits", 4, ten, {144, 0x3E, 2}, 43, with_copy(ten, 256 + 3, 33)},
             Case{"factor 4: 6 bytes from 529 back", 5, six_hundred, {144, 0x23, 0x10}, 606, with_copy(six_hundred, 529, 6)},
             Case{"factor 4: all-ones length takes a byte more", 5, six_hundred, {144, 0xFF, 200, 0xFF}, 900,
                  with_copy(six_hundred, 16 * 256, 15 + 200 + 3)},
             Case{"a copy from before the first byte gives zeros", 2, "x", {144, 0x01, 9}, 5, Bytes("x\0\0\0\0", 5)},
             Case{"a copy is completed past the size", 2, "ab", {144, 0x02, 0, 'z'}, 3, "abbbbbb"},
             Case{"an unfinished sequence at the end produces nothing", 2, "ab", {144, 0x02}, 10, "ab"},
         }) {
        SCOPED_TRACE(c.what);
        Reduced r;
        r.write_sets().text(c.prefix);
        for (uint8_t b : c.dle) r.coded(b);
        EXPECT_EQ(unreduced(c.method, r.w.bytes(), c.size), c.expected);
    }
}

TEST(Unreduce, FollowerSetsAreChosenByTheCodedByteBefore) {
    Reduced r;
    r.sets[0] = {'Q', 'R'};           // the first coded byte is read with set 0
    r.sets['R'] = {'S'};
    r.sets[144] = {'_', 0};           // the byte after a DLE has its own context
    r.sets[0].push_back('P');         // three followers: indexes are two bits wide
    r.write_sets();
    r.coded('R', 1).coded('S', 0).coded('T').coded(144).coded(0, 1).coded('Q', 0);
    EXPECT_EQ(unreduced(2, r.w.bytes(), 100), "RST\x90Q");
}

TEST(Unreduce, SlotsAboveTheCountKeepWhatAnEarlierMemberLeft) {
    Reduced first;
    first.sets[0] = {'a', 'b', 'c', 'd'};
    first.write_sets().coded('d', 3);
    Reduced second;
    second.sets[0] = {'x', 'y', 'z'};  // same index width, one slot fewer
    second.write_sets().coded('d', 3);
    Reduced third;
    third.sets[7] = {'q'};
    third.write_sets().coded(7).coded('?', 1);  // index 1 of a set of one: cleared at start
    fake::reset();
    run_unspool(archive({coded("ONE.BIN", 2, first.w.bytes(), "d"), coded("TWO.BIN", 2, second.w.bytes(), "d")}));
    EXPECT_EQ(file_or_empty("C:\\TWO.BIN"), "d");
    fake::reset();
    run_unspool(archive({coded("THREE.BIN", 2, third.w.bytes(), Bytes("\7\0", 2))}));
    EXPECT_EQ(file_or_empty("C:\\THREE.BIN"), Bytes("\7\0", 2));
}

}  // namespace
