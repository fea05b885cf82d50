// Methods 2 to 5: follower sets, the DLE machine and its copies, for all four factors.
#include <gtest/gtest.h>

#include <array>

#include "platform/fake/fake_platform.h"
#include "tests/unspool/decoder_cases.h"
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

// The table of cases (decoder_cases.h): plain bytes and the DLE machine, for all four
// factors.
TEST(Unreduce, PlainBytesAndTheDleMachine) {
    for (const DecoderCase& c : unreduce_cases()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(unreduced(c.method, c.data, c.size), c.expected);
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
