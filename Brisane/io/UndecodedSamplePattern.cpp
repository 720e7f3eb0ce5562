/*
 * Fills a sample plane with a fixed byte pattern and later looks for blocks that still hold it,
 * which tells samples nobody wrote. The pattern must be laid before the plane is decoded into and
 * the check made afterwards, on the same origin and stride. Both take a byte's expected value from
 * its row modulo 8 and its byte offset modulo 64.
 */
#include "Brisane/io/UndecodedSamplePattern.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

namespace brisane {

namespace {

constexpr int patternWidth = 64;  // bytes: a whole number of 8-sample blocks at 1 or 2 bytes a sample
constexpr int patternRows = 8;
constexpr int blockSize = 8;
constexpr int fewestSamplesTold = 8;

using PatternRow = std::array<std::uint8_t, patternWidth>;

// Bytes of a xorshift generator with a fixed seed, so that every run lays the same pattern.
constexpr std::array<PatternRow, patternRows> makePattern()
{
    std::array<PatternRow, patternRows> pattern{};
    // The seed must not be zero: xorshift would then give zeros for ever.
    std::uint32_t state = 0x9e3779b9u;
    for (PatternRow& row : pattern)
        for (std::uint8_t& byte : row) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            byte = static_cast<std::uint8_t>(state >> 24);
        }
    return pattern;
}

constexpr std::array<PatternRow, patternRows> pattern = makePattern();

// The samples [first, end) of row `y` hold the pattern.
bool rowHoldsPattern(const DecoderPlane& plane, int y, int first, int end)
{
    const std::size_t offset = static_cast<std::size_t>(first) * plane.bytesPerSample;
    const std::size_t bytes = static_cast<std::size_t>(end - first) * plane.bytesPerSample;
    // A block starts at a multiple of 8 samples, so its bytes stay within one pattern row: samples
    // 24 to 31 at 2 bytes are bytes 48 to 63.
    const std::uint8_t* expected = pattern[static_cast<std::size_t>(y) % patternRows].data() + offset % patternWidth;
    return std::memcmp(plane.origin + static_cast<std::size_t>(y) * plane.stride + offset, expected, bytes) == 0;
}

}  // namespace

void layUndecodedSamplePattern(const DecoderPlane& plane)
{
    for (int y = 0; y < plane.rows; ++y) {
        std::uint8_t* row = plane.origin + static_cast<std::size_t>(y) * plane.stride;
        const PatternRow& source = pattern[static_cast<std::size_t>(y) % patternRows];
        // Covers the whole stride, padding too; a stride of 100 takes 64 bytes, then 36.
        for (std::size_t x = 0; x < plane.stride; x += patternWidth)
            std::memcpy(row + x, source.data(), std::min<std::size_t>(patternWidth, plane.stride - x));
    }
}

bool holdsUndecodedBlock(const DecoderPlane& plane, const VisibleArea& visible)
{
    assert(plane.bytesPerSample == 1 || plane.bytesPerSample == 2);
    const int right = visible.left + visible.width;
    const int bottom = visible.top + visible.height;
    // Blocks are aligned to the plane, not the visible area: a top of 13 starts at 8, then is
    // clipped back to 13.
    for (int blockTop = visible.top / blockSize * blockSize; blockTop < bottom; blockTop += blockSize) {
        const int top = std::max(blockTop, visible.top), end = std::min(blockTop + blockSize, bottom);
        for (int blockLeft = visible.left / blockSize * blockSize; blockLeft < right; blockLeft += blockSize) {
            const int left = std::max(blockLeft, visible.left), last = std::min(blockLeft + blockSize, right);
            // A clipped corner of 2 by 3 samples is passed over, since so few could match by
            // chance.
            if ((end - top) * (last - left) < fewestSamplesTold)
                continue;
            bool untouched = true;
            for (int y = top; y < end && untouched; ++y)
                untouched = rowHoldsPattern(plane, y, left, last);
            if (untouched)
                return true;
        }
    }
    return false;
}

}  // namespace brisane
