// The member streams: chunked input that never passes the member, the bit order, the
// bits after the end, and the window's blocks, dots and history.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "platform/platform.h"
#include "tests/support/crc_oracle.h"
#include "tests/unspool/unspool_run.h"
#include "unspool/chunk_run.h"
#include "unspool/crc32.h"
#include "unspool/host/crc32_ways.h"
#include "unspool/streams.h"

using namespace unspool;
using unspool_test::Bytes;

namespace {

// The streams reading `archive_bytes` as a member of `compressed_size` bytes and writing
// C:\OUT.BIN.
void open_member(const Bytes& archive_bytes, int32_t compressed_size) {
    fake::reset();
    fake::put_file("C:\\IN.BIN", archive_bytes);
    platform::Result in = platform::file_open("C:\\IN.BIN", platform::OPEN_READ);
    platform::Result out = platform::file_create("C:\\OUT.BIN");
    ASSERT_TRUE(in.ok() && out.ok());
    archive_handle = in.value;
    output_handle = out.value;
    begin_member(compressed_size);
}

uint32_t archive_position() {
    uint32_t position = 0;
    platform::file_seek(archive_handle, 0, platform::SEEK_FROM_CURRENT, &position);
    return position;
}

TEST(ByteSource, ReadsChunksOfAtMost512AndNeverPastTheMember) {
    struct Case {
        int32_t compressed_size;
        int reads_for_all;  // DOS reads to deliver every byte and then find none
    };
    for (Case c : {Case{0, 0}, Case{1, 1}, Case{512, 1}, Case{513, 2}, Case{1100, 3}}) {
        SCOPED_TRACE(c.compressed_size);
        Bytes data(2000, '\0');
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
        open_member(data, c.compressed_size);
        for (int32_t i = 0; i < c.compressed_size; ++i) {
            uint8_t b = 0;
            read_byte(b);
            ASSERT_FALSE(byte_source.input_exhausted);
            ASSERT_EQ(b, static_cast<uint8_t>(data[i]));
        }
        uint8_t untouched = 0xAB;
        read_byte(untouched);
        EXPECT_TRUE(byte_source.input_exhausted);
        EXPECT_EQ(untouched, 0xAB);
        EXPECT_EQ(fake::call_count(fake::Service::file_read), c.reads_for_all);
        EXPECT_EQ(archive_position(), static_cast<uint32_t>(c.compressed_size));
    }
}

TEST(ByteSource, SkipRemainingLandsAtTheEndOfTheMember) {
    open_member(Bytes(3000, 'x'), 1500);
    uint8_t b;
    read_byte(b);  // fetches 512, delivers 1
    skip_remaining();
    EXPECT_TRUE(byte_source.input_exhausted);
    EXPECT_EQ(archive_position(), 1500u);
}

TEST(ByteSource, AnArchiveShorterThanTheMemberEndsItsInput) {
    open_member(Bytes(700, 'y'), 5000);
    int delivered = 0;
    for (uint8_t b; ; ++delivered) {
        read_byte(b);
        if (byte_source.input_exhausted) break;
    }
    EXPECT_EQ(delivered, 700);
    skip_remaining();  // past the end of the file, where the walk will find nothing more
    EXPECT_EQ(archive_position(), 5000u);
}

TEST(ByteSource, ANegativeSizeGivesNoDataAndNeverSeeksBack) {
    open_member(Bytes(100, 'z'), -20);
    uint8_t b;
    read_byte(b);
    EXPECT_TRUE(byte_source.input_exhausted);
    EXPECT_EQ(fake::call_count(fake::Service::file_read), 0);
    skip_remaining();
    EXPECT_EQ(archive_position(), 0u);
}

TEST(BitReader, HandsOutBitsLowestFirstAndRepeatsTheLastByteAfterTheEnd) {
    open_member(Bytes("\xA5\x3C\x0F", 3), 3);
    EXPECT_EQ(read_bits(9), 0x0A5);
    EXPECT_EQ(read_bits(9), 0x19E);
    EXPECT_EQ(read_bits(6), 0x3);
    EXPECT_FALSE(byte_source.input_exhausted);
    EXPECT_EQ(read_bits(4), 0xF);  // the last byte again, from its lowest bit
    EXPECT_TRUE(byte_source.input_exhausted);
    EXPECT_EQ(read_bits(8), 0xF0);  // its four high bits, then its four low bits once more
    EXPECT_EQ(read_bits(0), 0);

    open_member(Bytes("\x34\x12\xCD", 3), 3);
    EXPECT_EQ(read_bits(16), 0x1234);
    EXPECT_EQ(read_bits(3), 0x5);
    EXPECT_EQ(read_bits(12), 0x19 | (0x4D << 5));  // five bits of CDh, then CDh again from bit 0
    EXPECT_TRUE(byte_source.input_exhausted);
}

TEST(BitReader, BeginMemberDropsLeftOverBitsButKeepsTheLastByte) {
    open_member(Bytes("\xFF\x81", 2), 2);
    EXPECT_EQ(read_bits(12), 0x1FF);
    begin_member(0);  // the next member has no data: its bits are those of 81h
    EXPECT_EQ(read_bits(8), 0x81);
    EXPECT_TRUE(byte_source.input_exhausted);

    // Bytes fetched but never asked for do not count as taken: the byte kept is the one
    // the last request needed.
    struct Case {
        uint16_t second;  // bits read after the first 4
        uint16_t value;
        uint8_t kept;     // the byte the bits of a member without data come from
    };
    for (Case c : {Case{4, 0x5, 0x5A}, Case{8, 0x15, 0x81}, Case{13, 0x0815, 0x42}}) {
        SCOPED_TRACE(c.second);
        open_member(Bytes("\x5A\x81\x42\x24\x18", 5), 5);
        EXPECT_EQ(read_bits(4), 0xA);
        EXPECT_EQ(read_bits(c.second), c.value);
        begin_member(0);
        EXPECT_EQ(read_bits(8), c.kept);
    }
}

TEST(OutputWindow, WritesWholeWindowsWithADotEachAndThenTheRest) {
    struct Case {
        int produced;
        int dots;
    };
    for (Case c : {Case{0, 0}, Case{8192, 0}, Case{8193, 1}, Case{8194, 1}, Case{20000, 2}}) {
        SCOPED_TRACE(c.produced);
        open_member({}, 0);
        Bytes expected;
        for (int i = 0; i < c.produced; ++i) {
            expected.push_back(static_cast<char>(i % 251));
            put_byte(static_cast<uint8_t>(i % 251));
            if (i == 8191) {
                EXPECT_EQ(unspool_test::file_or_empty("C:\\OUT.BIN").size(), 0u) << "nothing before the window fills";
            }
        }
        EXPECT_EQ(fake::console_output(), std::string(c.dots, '.'));
        EXPECT_EQ(unspool_test::file_or_empty("C:\\OUT.BIN").size(), static_cast<size_t>(c.dots) * 8193);
        finish_output();
        EXPECT_EQ(unspool_test::file_or_empty("C:\\OUT.BIN"), expected);
        EXPECT_EQ(output_window.bytes_out, c.produced);
        EXPECT_EQ(output_window.window_pos, c.produced % 8193);
        EXPECT_EQ(output_crc(), unspool_test::crc32_of(expected));
    }
}

TEST(OutputWindow, HistoryIsReadByPositionModulo8193) {
    open_member({}, 0);
    for (int i = 0; i < 10000; ++i) put_byte(static_cast<uint8_t>(i * 13));
    EXPECT_EQ(output_window.window[1802], static_cast<uint8_t>((10000 - 5) * 13));
    copy_earlier_output(output_window.bytes_out - 5, 7);  // overlaps what it produces
    for (int d = 0; d < 7; ++d)
        EXPECT_EQ(output_window.window[(10000 + d) % 8193], static_cast<uint8_t>((10000 - 5 + d % 5) * 13));
}

// A copy from the window, its source below the target or across the window's start at
// its far end, above the target: as if byte by byte, whether or not the source reaches
// the bytes it produces, and no byte of the window but the target's changes (a later copy
// may read any of them, or they lie ahead of the output).
TEST(OutputWindow, CopiesWithinTheWindowRepeatByteByByteAndWriteOnlyTheirTarget) {
    constexpr uint8_t UNWRITTEN = 0xA5;
    for (int produced : {4200, int{WINDOW_SIZE}, WINDOW_SIZE + 5}) {
        for (uint16_t back : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33, 100, 4000, 5000, 8180, 8186, 8190, 8192}) {
            if (back > produced) continue;
            for (uint16_t count : {1, 2, 3, 4, 7, 8, 9, 13, 16, 17, 31, 33, 64, 200}) {
                open_member({}, 0);
                memset(output_window.window, UNWRITTEN, WINDOW_SIZE);
                std::vector<uint8_t> expected;
                for (int i = 0; i < produced; ++i) {
                    expected.push_back(static_cast<uint8_t>(i * 7 + i / 256));
                    put_byte(expected.back());
                }
                copy_back(back, count);
                for (uint16_t i = 0; i < count; ++i) expected.push_back(expected[expected.size() - back]);
                ASSERT_EQ(output_window.bytes_out, static_cast<int32_t>(expected.size()));
                for (size_t index = 0; index < WINDOW_SIZE; ++index) {
                    // The byte produced last at this index, if any.
                    size_t at = index;
                    while (at + WINDOW_SIZE < expected.size()) at += WINDOW_SIZE;
                    const uint8_t want = at < expected.size() ? expected[at] : UNWRITTEN;
                    ASSERT_EQ(output_window.window[index], want)
                        << "produced " << produced << " back " << back << " count " << count << " index " << index;
                }
            }
        }
    }
}

TEST(OutputWindow, CopiesFromBeforeTheFirstByteGiveZeros) {
    open_member({}, 0);
    put_byte('a');
    put_byte('b');
    copy_earlier_output(-3, 6);
    finish_output();
    EXPECT_EQ(unspool_test::file_or_empty("C:\\OUT.BIN"), Bytes("ab\0\0\0ab\0", 8));
}

TEST(Stored, CopiesTheMemberInWholeBlocks) {
    Bytes data(20000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + 7);
    open_member(data + "after", 20000);
    copy_stored();
    finish_output();
    EXPECT_EQ(unspool_test::file_or_empty("C:\\OUT.BIN"), data);
    EXPECT_EQ(fake::console_output(), "..");
    EXPECT_EQ(archive_position(), 20000u);
}

TEST(Crc32, EveryWayOfComputingItAgreesWithTheBitwiseDefinition) {
    // Lengths around the 16- and 64-byte steps and a whole window, from unaligned
    // starts, in one block and split in two (the register carried from one to the next).
    std::mt19937 random(11);
    Bytes data(8193 + 3, '\0');
    for (char& c : data) c = static_cast<char>(random());
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    using Update = uint32_t (*)(uint32_t, const uint8_t*, size_t);
    struct Way {
        const char* what;
        Update update;
        size_t shortest;
    };
    // The method alone, and with the target's run (whichever way it takes on this processor).
    const auto method_alone = [](uint32_t crc, const uint8_t* b, size_t n) {
        unspool::chunk_runs_enabled = false;
        crc = crc32_update(crc, b, n);
        unspool::chunk_runs_enabled = true;
        return crc;
    };
    std::vector<Way> ways = {{"crc32_update", crc32_update, 0},
                             {"the method alone", method_alone, 0},
                             {"tables", crc32_detail::update_by_tables, 0}};
#if defined(__x86_64__)
    if (crc32_detail::can_fold()) ways.push_back({"folding", crc32_detail::update_by_folding, 64});
#endif
    for (const Way& way : ways) {
        for (size_t length : {0, 1, 3, 15, 16, 17, 63, 64, 65, 79, 127, 128, 129, 200, 1000, 8193}) {
            for (size_t start : {0, 1, 3}) {
                if (length < way.shortest) continue;
                SCOPED_TRACE(std::string(way.what) + " length " + std::to_string(length) + " from " + std::to_string(start));
                const uint32_t expected = crc32_oracle(std::string_view(data).substr(start, length));
                EXPECT_EQ(crc32_final(way.update(CRC32_START, bytes + start, length)), expected);
                const size_t first = length / 3;
                if (first < way.shortest || length - first < way.shortest) continue;
                const uint32_t carried = way.update(CRC32_START, bytes + start, first);
                EXPECT_EQ(crc32_final(way.update(carried, bytes + start + first, length - first)), expected);
            }
        }
    }
}

}  // namespace
