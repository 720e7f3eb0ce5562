/*
 * Checks a bit reader for JPEG entropy-coded data: it drops the zero stuffed after FF, stops at a
 * marker or the stream's end, and can move on to the next restart segment. The helper readerOf
 * supplies bytes from a vector, and takeBits runs the cycle of taking a cursor, filling it,
 * reading its window and handing it back. Past the data, reads give zeros and overrun() turns
 * true.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/io/JpegEntropyBits.h"

namespace brisane {
namespace {

// A reader of `bytes` that hands out at most `most` of them a call, like a stream read in chunks.
JpegEntropyBits::Read readerOf(const std::vector<std::uint8_t>& bytes)
{
    // The vector is captured by reference and must outlive the reader. The position lives in the
    // lambda, hence mutable, and a count of 0 marks the end.
    return [&bytes, at = std::size_t(0)](std::uint8_t* into, std::size_t most) mutable {
        const std::size_t count = std::min(most, bytes.size() - at);
        std::memcpy(into, bytes.data() + at, count);
        at += count;
        return count;
    };
}

// The next `count` bits (up to 32) as a number.
unsigned takeBits(JpegEntropyBits& bits, int count)
{
    JpegEntropyBits::Cursor cursor = bits.cursor();
    if (cursor.needsFill())
        bits.fill(cursor);
    // The next bit is the highest of the window. The count must be at least 1, because shifting a
    // 64-bit value by 64 is undefined.
    const auto value = static_cast<unsigned>(cursor.window >> (64 - count));
    cursor.skip(count);
    bits.keep(cursor);
    return value;
}

TEST(JpegEntropyBits, DropsStuffedZerosAndEndsAtAMarkerWithZeros)
{
    const std::vector<std::uint8_t> bytes{0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD9, 0x56};
    JpegEntropyBits bits(readerOf(bytes));
    // The 24 bits are 12, FF and 34, without the stuffed 00. Taking exactly the last data bit is
    // not yet an overrun; only the zeros read at FF D9 are.
    EXPECT_EQ(takeBits(bits, 24), 0x12FF34u);
    EXPECT_FALSE(bits.overrun());
    EXPECT_EQ(takeBits(bits, 8), 0u);
    EXPECT_TRUE(bits.overrun());
}

TEST(JpegEntropyBits, EndsAtTheStreamsEndAndAtALastByteFF)
{
    for (const std::vector<std::uint8_t>& bytes : {std::vector<std::uint8_t>{0xAB}, std::vector<std::uint8_t>{0xAB, 0xFF}}) {
        JpegEntropyBits bits(readerOf(bytes));
        // Eight data bits are followed by four zeros, giving AB0. A lone FF at the end adds no
        // data.
        EXPECT_EQ(takeBits(bits, 12), 0xAB0u);
        EXPECT_TRUE(bits.overrun());
        EXPECT_FALSE(bits.moveToNextRestart());
    }
}

// Random data with many stuffed bytes read in irregular steps: the same bits whatever the
// chunks the stream hands out.
TEST(JpegEntropyBits, ReadsTheSameBitsInChunksOfAnySize)
{
    std::mt19937 random(3);
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 5000; ++i) {
        const auto byte = static_cast<std::uint8_t>(random() % 6 == 0 ? 0xFF : random());
        bytes.push_back(byte);
        if (byte == 0xFF)
            bytes.push_back(0);
    }
    bytes.insert(bytes.end(), {0xFF, 0xD9});
    auto readAll = [&bytes](std::size_t chunk) {
        JpegEntropyBits bits(readerOf(bytes), chunk);
        std::vector<unsigned> values;
        // Widths cycle from 1 to 32 bits, so reads start at many offsets within a byte. The final
        // value may include padding zeros.
        for (int step = 0; !bits.overrun(); ++step)
            values.push_back(takeBits(bits, 1 + step % 32));
        return values;
    };
    // The data is at most 10002 bytes, so a chunk of 65536 holds it all. The small chunks below
    // can separate an FF from its stuffed zero.
    const std::vector<unsigned> whole = readAll(std::size_t(1) << 16);
    for (std::size_t chunk : {1, 2, 3, 7, 8, 9, 100})
        EXPECT_TRUE(readAll(chunk) == whole) << "chunks of " << chunk;
}

struct RestartCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    int dataBits;             // the first segment's bits taken before moving on
    bool found;
    unsigned nextSegmentByte; // the first byte after the restart marker
};

class JpegEntropyBitsRestart : public testing::TestWithParam<RestartCase> {};

TEST_P(JpegEntropyBitsRestart, MovesPastTheFirstMarkerFFDxAfterTheData)
{
    const RestartCase& row = GetParam();
    // Chunks of one and two bytes can split a marker between two reads.
    for (std::size_t chunk : {std::size_t(1), std::size_t(2), std::size_t(4096)}) {
        JpegEntropyBits bits(readerOf(row.bytes), chunk);
        takeBits(bits, row.dataBits);
        ASSERT_EQ(bits.moveToNextRestart(), row.found) << "chunks of " << chunk;
        if (row.found) {
            // The count of taken bits starts again with each segment.
            EXPECT_EQ(bits.takenBits(), 0);
            EXPECT_EQ(takeBits(bits, 8), row.nextSegmentByte) << "chunks of " << chunk;
        }
    }
}

// Unread data, stuffed bytes, repeated FF and other markers such as FF C4 are passed over until an
// FF Dx marker appears. In the second row, 9A and BC are skipped unread.
INSTANTIATE_TEST_SUITE_P(
    Markers, JpegEntropyBitsRestart,
    testing::Values(
        RestartCase{"markerReachedByTheReading", {0x12, 0x34, 0xFF, 0xD0, 0x56}, 16, true, 0x56},
        RestartCase{"markerAfterDataNotYetRead", {0x12, 0x34, 0x9A, 0xBC, 0xFF, 0xD1, 0x56}, 16, true, 0x56},
        RestartCase{"stuffedByteBeforeTheMarker", {0x12, 0xFF, 0x00, 0xFF, 0xD2, 0x56}, 16, true, 0x56},
        RestartCase{"fillBytesBeforeTheMarker", {0x12, 0x34, 0xFF, 0xFF, 0xD3, 0x56}, 16, true, 0x56},
        RestartCase{"anotherMarkerFirst", {0x12, 0x34, 0xFF, 0xC4, 0x01, 0xFF, 0xD4, 0x56}, 16, true, 0x56},
        RestartCase{"endOfImageCountsAsOne", {0x12, 0x34, 0xFF, 0xD9, 0x56}, 16, true, 0x56},
        RestartCase{"noMarkerBeforeTheEnd", {0x12, 0x34, 0x56, 0x78}, 16, false, 0},
        RestartCase{"streamEndsAfterFF", {0x12, 0x34, 0xFF}, 16, false, 0}),
    [](const testing::TestParamInfo<RestartCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brisane
