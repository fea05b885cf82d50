// Method 6: the Shannon-Fano tables (built from their descriptions, decoded as a scan of
// the sorted table would) and explode with both dictionaries, with and without literals.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/fake/fake_platform.h"
#include "platform/platform.h"
#include "tests/unspool/decoder_cases.h"
#include "tests/unspool/hand_built.h"
#include "tests/unspool/stream_builders.h"
#include "tests/unspool/unspool_run.h"
#include "unspool/explode.h"
#include "unspool/streams.h"

using namespace unspool_test;
using unspool::ShannonFanoTable;

namespace {

// The streams reading `bytes` as the current member.
void read_from(const Bytes& bytes) {
    fake::reset();
    fake::put_file("C:\\IN.BIN", bytes);
    unspool::archive_handle = platform::file_open("C:\\IN.BIN", platform::OPEN_READ).value;
    unspool::begin_member(static_cast<int32_t>(bytes.size()));
}

// The decoding rule as first written down: one bit at a time, one forward scan of the
// sorted entries, comparing whole reversed codes.
int16_t scan_symbol(const ShannonFanoTable& t) {
    uint32_t code = 0;
    unsigned n = 0;
    int i = 0;
    for (;;) {
        code |= static_cast<uint32_t>(unspool::read_bits(1)) << n;
        ++n;
        while (t.entries[i].bit_length < n)
            if (++i >= t.count) return -1;
        while (t.entries[i].bit_length == n) {
            if (t.entries[i].code == code) return t.entries[i].value;
            if (++i >= t.count) return -1;
        }
    }
}

struct EntryView {
    int value, bit_length, code;
    bool operator==(const EntryView&) const = default;
};
std::vector<EntryView> entries(const ShannonFanoTable& t) {
    std::vector<EntryView> v;
    for (int i = 0; i < t.count; ++i) v.push_back({t.entries[i].value, t.entries[i].bit_length, t.entries[i].code});
    return v;
}

TEST(ShannonFano, BuildsTheWorkedExample) {
    ShannonFanoTable t{};
    read_from(Bytes("\x01\x00\x11", 3));
    unspool::build_sf_table(t, 3);
    EXPECT_EQ(entries(t), (std::vector<EntryView>{{0, 1, 0x0001}, {1, 2, 0x0002}, {2, 2, 0x0000}}));
    read_from(BitWriter().put_bits(1, 1).put_bits(0, 1).put_bits(1, 1).put_bits(0, 1).put_bits(0, 1).bytes());
    EXPECT_EQ(unspool::decode_sf_symbol(t), 0);
    EXPECT_EQ(unspool::decode_sf_symbol(t), 1);
    EXPECT_EQ(unspool::decode_sf_symbol(t), 2);
}

TEST(ShannonFano, SortsByLengthThenValue) {
    ShannonFanoTable t{};
    read_from(Bytes("\x01\x11\x00", 3));  // lengths 2, 2, 1
    unspool::build_sf_table(t, 3);
    EXPECT_EQ(entries(t), (std::vector<EntryView>{{2, 1, 0x0001}, {0, 2, 0x0002}, {1, 2, 0x0000}}));
}

TEST(ShannonFano, EqualLengthsCountDownFromAllOnes) {
    ShannonFanoTable t{};
    read_from(Bytes("\x03\xF5\xF5\xF5\xF5", 5));
    unspool::build_sf_table(t, 64);
    for (int v = 0; v < 64; ++v) {
        ASSERT_EQ(t.entries[v].value, v);
        ASSERT_EQ(t.entries[v].bit_length, 6);
    }
    read_from(Bytes("\x3F\x00\x0A", 3));  // six 1 bits; six 0 bits; 63 - 10 = 53 sent first bit first
    EXPECT_EQ(unspool::decode_sf_symbol(t), 0);
    EXPECT_EQ(unspool::decode_sf_symbol(t), 63);
}

TEST(ShannonFano, DescriptionsShortOrLongOfTheCount) {
    ShannonFanoTable t{};
    read_from(Bytes("\x03\xF5\xF5\xF5\xF5", 5));
    unspool::build_sf_table(t, 64);
    read_from(Bytes("\x00\xF3", 2));  // only 16 entries, of length 4: the rest keep length 6
    unspool::build_sf_table(t, 64);
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(t.entries[i].value, i);
        ASSERT_EQ(t.entries[i].bit_length, i < 16 ? 4 : 6);
    }
    read_from(Bytes("\x00\xF1", 2));  // 16 entries for a table of 3: the surplus is ignored
    unspool::build_sf_table(t, 3);
    EXPECT_EQ(entries(t), (std::vector<EntryView>{{0, 2, 0x0001}, {1, 2, 0x0002}, {2, 2, 0x0000}}));

    Bytes all = "\xFF" + Bytes(256, '\x07') + "\x5A";  // 256 description bytes, then data
    read_from(all);
    unspool::build_sf_table(t, 256);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(t.entries[i].bit_length, 8);
    EXPECT_EQ(unspool::read_bits(8), 0x5A);
}

// Any description, sound or damaged, and any bits: the same symbols, the same bits used.
TEST(ShannonFano, DecodesExactlyAsTheScanDoes) {
    std::mt19937 random(1990);
    for (int round = 0; round < 400; ++round) {
        const int count = round % 3 == 0 ? 256 : 64;
        Bytes description;
        const int n = 1 + static_cast<int>(random() % (round % 5 == 0 ? 256 : 24));
        description.push_back(static_cast<char>(n - 1));
        const int max_length = 1 + static_cast<int>(random() % 16);
        for (int i = 0; i < n; ++i)
            description.push_back(static_cast<char>((random() % 16) << 4 | (random() % max_length)));
        Bytes data;
        for (int i = 0; i < 300; ++i) data.push_back(static_cast<char>(random()));

        ShannonFanoTable fast{}, scanned{};
        read_from(description);
        unspool::build_sf_table(fast, static_cast<int16_t>(count));
        read_from(description);
        unspool::build_sf_table(scanned, static_cast<int16_t>(count));
        std::vector<int> by_table, by_scan;
        read_from(data);
        for (int k = 0; k < 100; ++k) by_table.push_back(unspool::decode_sf_symbol(fast));
        by_table.push_back(unspool::read_bits(16));
        read_from(data);
        for (int k = 0; k < 100; ++k) by_scan.push_back(scan_symbol(scanned));
        by_scan.push_back(unspool::read_bits(16));
        ASSERT_EQ(by_table, by_scan) << "round " << round;
    }
}

// Bit lengths of a complete code for `count` symbols (at least 2), none over 16: a random
// code split one symbol at a time, in a random order with stretches sorted, as real
// descriptions give runs.
std::vector<int> complete_lengths(int count, std::mt19937& random) {
    std::vector<int> lengths{1, 1};
    while (static_cast<int>(lengths.size()) < count) {
        size_t i = random() % lengths.size();
        while (lengths[i] == 16) i = (i + 1) % lengths.size();
        ++lengths[i];
        lengths.push_back(lengths[i]);
    }
    std::shuffle(lengths.begin(), lengths.end(), random);
    const size_t from = random() % lengths.size();
    std::sort(lengths.begin() + static_cast<long>(from), lengths.begin() + static_cast<long>(from + (lengths.size() - from) / 2));
    return lengths;
}

Bytes describe(const std::vector<int>& lengths) {
    Bytes runs;
    for (size_t i = 0; i < lengths.size();) {
        size_t end = i;
        while (end < lengths.size() && end - i < 16 && lengths[end] == lengths[i]) ++end;
        runs.push_back(static_cast<char>((end - i - 1) << 4 | (lengths[i] - 1)));
        i = end;
    }
    return static_cast<char>(runs.size() - 1) + runs;
}

// The table as the rule gives it for a description that reaches every entry: sorted by
// bit length, then value; each code the sum, with 16-bit wrap, of 2^(16-L) over every
// entry after it, all sixteen bits reversed.
std::vector<EntryView> entries_by_rule(const std::vector<int>& lengths) {
    std::vector<EntryView> sorted;
    for (int v = 0; v < static_cast<int>(lengths.size()); ++v) sorted.push_back({v, lengths[v], 0});
    std::stable_sort(sorted.begin(), sorted.end(), [](const EntryView& a, const EntryView& b) { return a.bit_length < b.bit_length; });
    uint16_t code = 0;
    for (size_t i = sorted.size(); i-- > 0;) {
        uint16_t reversed = 0;
        for (int bit = 0; bit < 16; ++bit)
            if (code & (1u << bit)) reversed = static_cast<uint16_t>(reversed | 0x8000u >> bit);
        sorted[i].code = reversed;
        code = static_cast<uint16_t>(code + (1u << (16 - sorted[i].bit_length)));
    }
    return sorted;
}

// Sound descriptions, and damaged ones that still reach every entry (over- and
// under-filled): the entries the rule gives, and decoding as the scan of them does.
TEST(ShannonFano, EntriesFollowTheRule) {
    std::mt19937 random(1991);
    for (int round = 0; round < 300; ++round) {
        const int count = round % 2 == 0 ? 256 : 64;
        std::vector<int> lengths = complete_lengths(count, random);
        if (round % 3 == 1) lengths[random() % lengths.size()] = 1 + static_cast<int>(random() % 16);
        const Bytes description = describe(lengths);
        ShannonFanoTable t{};
        read_from(description + "\x5A");
        unspool::build_sf_table(t, static_cast<int16_t>(count));
        ASSERT_EQ(entries(t), entries_by_rule(lengths)) << "round " << round;
        ASSERT_EQ(unspool::read_bits(8), 0x5A);

        Bytes data;
        for (int i = 0; i < 300; ++i) data.push_back(static_cast<char>(random()));
        std::vector<int> by_table, by_scan;
        read_from(data);
        for (int k = 0; k < 100; ++k) by_table.push_back(unspool::decode_sf_symbol(t));
        read_from(data);
        for (int k = 0; k < 100; ++k) by_scan.push_back(scan_symbol(t));
        ASSERT_EQ(by_table, by_scan) << "round " << round;
    }
}

// ---- explode ----------------------------------------------------------------------

Bytes exploded(const Bytes& data, uint16_t flags, uint32_t size) {
    fake::reset();
    run_unspool(archive({coded("OUT.BIN", 6, data, Bytes(size, '?'), flags)}));
    return file_or_empty("C:\\OUT.BIN");
}

// The table of cases (decoder_cases.h), for both dictionaries with and without a literal
// table: literals and matches across the whole dictionary, codes of every length, the
// size tested only before each symbol, and symbols that no entry matches.
TEST(Explode, DecodesTheCasesOfItsTable) {
    for (const DecoderCase& c : explode_cases()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(exploded(c.data, c.flags, c.size), c.expected);
    }
}

}  // namespace

namespace {

// A copy that starts at or beyond the next byte to be produced (a distance code that no
// entry matches) gives zeros, whatever the window held there: bytes of the member before,
// or the member's own output a window earlier.
TEST(Explode, AReadAheadOfTheOutputGivesZeros) {
    const std::vector<ExpectedMember> members = read_ahead_members();
    std::vector<Member> in_order;
    for (const ExpectedMember& e : members) in_order.push_back(e.member);
    fake::reset();
    run_unspool(archive(in_order));
    for (const ExpectedMember& e : members) EXPECT_TRUE(file_or_empty("C:\\" + e.member.name) == e.output) << e.member.name;
}

}  // namespace
