/*
 * Measures the set pixels of a mask: how many there are, their extreme rows and columns, and the
 * sums of both. addRow gathers one row, parallel_reduce runs it over bands of rows, and joined
 * merges the partial results; anchorOfExtent then turns the totals into normalised bounds,
 * centroid and area. A mask is measured either while it is converted from floats or later from a
 * finished image, and both ways share addRow, so they agree on which pixels count.
 */
#include "Brisane/segmentation/InstanceAnchor.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>

#include "Brisane/segmentation/FloatMaskBuffer.h"
#include "Brisane/segmentation/GrayMaskImage.h"
#include "Brisane/segmentation/GrayMaskPixels.h"
#include "Brisane/segmentation/SegmentationError.h"
#include "Brisane/segmentation/SetPixelExtent.h"

namespace brisane::SegmentationService {

namespace {

// A partial extent over some rows; `count` 0 means no set pixel yet.
SetPixelExtent joined(const SetPixelExtent& a, const SetPixelExtent& b)
{
    // An extent with count 0 has no real edges, so its minimum and maximum must not take part in
    // the merge. This also makes the default extent a neutral start value for parallel_reduce.
    if (a.count == 0)
        return b;
    if (b.count == 0)
        return a;
    SetPixelExtent sum;
    sum.count = a.count + b.count;
    sum.minX = std::min(a.minX, b.minX);
    sum.maxX = std::max(a.maxX, b.maxX);
    sum.minY = std::min(a.minY, b.minY);
    sum.maxY = std::max(a.maxY, b.maxY);
    sum.columnSum = a.columnSum + b.columnSum;
    sum.rowSum = a.rowSum + b.rowSum;
    return sum;
}

// Adds the set pixels of one row of mask bytes. Counts and column sums are taken in blocks of 16
// without branches (vector code); only the first and last blocks holding a set pixel are
// searched for the exact columns.
void addRow(SetPixelExtent& extent, const std::uint8_t* bytes, int width, int y)
{
    std::int64_t count = 0, columnSum = 0;
    int firstBlock = -1, lastBlock = -1;
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        int blockCount = 0, blockSum = 0;
        for (int k = 0; k < 16; ++k) {
            // The shift has 128 built in; a change of maskSetThreshold has to be made here as
            // well, or the blocks and the remaining pixels would count differently.
            const int set = bytes[x + k] >> 7;  // 1 for 128 and more
            blockCount += set;
            blockSum += set * k;
        }
        if (blockCount > 0) {
            if (firstBlock < 0)
                firstBlock = x;
            lastBlock = x;
            count += blockCount;
            // Columns are summed relative to the block and shifted once: set pixels at k 3 and 5
            // in the block at 32 give 2 × 32 + 8 = 72, which is 35 + 37.
            columnSum += std::int64_t(blockCount) * x + blockSum;
        }
    }
    int first = -1, last = -1;
    // Both searches need no bounds check, since the first and last block each hold at least one
    // set pixel that stops them.
    if (firstBlock >= 0) {
        first = firstBlock;
        while (bytes[first] < maskSetThreshold)
            ++first;
        last = lastBlock + 15;
        while (bytes[last] < maskSetThreshold)
            --last;
    }
    // The last width % 16 pixels lie right of all blocks, so a set one always moves `last` but
    // becomes `first` only if no block had any: width 35 leaves columns 32 to 34.
    for (; x < width; ++x) {
        if (bytes[x] >= maskSetThreshold) {
            if (first < 0)
                first = x;
            last = x;
            ++count;
            columnSum += x;
        }
    }
    // Leaving early keeps an empty row from touching the extent's edges.
    if (count == 0)
        return;
    SetPixelExtent row;
    row.count = count;
    row.minX = first;
    row.maxX = last;
    row.minY = row.maxY = y;
    row.columnSum = columnSum;
    // All pixels of the row share y, so 5 set pixels in row 7 add 35. The 64-bit count keeps the
    // product from overflowing int on large masks.
    row.rowSum = count * y;
    extent = joined(extent, row);
}

std::optional<SetPixelExtent> presentExtent(const SetPixelExtent& extent)
{
    return extent.count > 0 ? std::optional(extent) : std::nullopt;
}

}  // namespace

ExtentOfMask grayMaskImageWithExtent(const FloatMaskBuffer& pixelBuffer)
{
    if (!pixelBuffer.hasBaseAddress() || pixelBuffer.width() <= 0 || pixelBuffer.height() <= 0)
        throw SegmentationError(SegmentationError::Case::bufferConversionFailed);
    const int width = pixelBuffer.width();
    cv::Mat pixels = allocateMaskPixels(pixelBuffer.height(), width);
    // One pass per mask: each row is converted and its set pixels counted while it is at hand.
    const SetPixelExtent extent = tbb::parallel_reduce(
        tbb::blocked_range<int>(0, pixelBuffer.height()), SetPixelExtent(),
        [&](const tbb::blocked_range<int>& rows, SetPixelExtent extent) {
            // Each task writes only its own rows of `pixels` and its own copy of the extent; the
            // copies meet in `joined`. As the sums are integers, the result does not depend on how
            // the rows were split.
            for (int y = rows.begin(); y < rows.end(); ++y) {
                std::uint8_t* out = pixels.ptr<std::uint8_t>(y);
                convertMaskRow(pixelBuffer.row(y), out, width);
                addRow(extent, out, width, y);
            }
            return extent;
        },
        joined);
    return {grayMaskImageFromPixels(std::move(pixels)), presentExtent(extent)};
}

std::optional<SetPixelExtent> setPixelExtent(const Image& mask)
{
    if (!isReadableMask(mask))
        return std::nullopt;
    const cv::Mat& pixels = maskPixels(mask);
    const SetPixelExtent extent = tbb::parallel_reduce(
        tbb::blocked_range<int>(0, pixels.rows), SetPixelExtent(),
        [&](const tbb::blocked_range<int>& rows, SetPixelExtent extent) {
            for (int y = rows.begin(); y < rows.end(); ++y)
                addRow(extent, pixels.ptr<std::uint8_t>(y), pixels.cols, y);
            return extent;
        },
        joined);
    return presentExtent(extent);
}

// The extent must hold at least one pixel, because the centroid divides by the count; callers make
// sure by testing the optional extent first.
SemanticInstanceAnchor anchorOfExtent(const SetPixelExtent& extent, int width, int height)
{
    const double w = width, h = height, n = double(extent.count);
    SemanticInstanceAnchor anchor;
    // Edges are inclusive, hence the + 1: a single set column 10 of 100 gives x 0.1 and width
    // 0.01, not 0.
    anchor.bounds = {extent.minX / w, extent.minY / h, (extent.maxX - extent.minX + 1) / w,
                     (extent.maxY - extent.minY + 1) / h};
    // The mean of (column + 0.5) is (Σ column + n / 2) / n; the sums are exact integers.
    anchor.centroid = {(double(extent.columnSum) + 0.5 * n) / n / w, (double(extent.rowSum) + 0.5 * n) / n / h};
    // Pixels at columns 2 and 3 of 10 have sum 5 and n 2, so the centroid above is (5 + 1) / 2 /
    // 10 = 0.3, the line between them.
    anchor.areaFraction = n / (w * h);
    return anchor;
}

std::optional<SemanticInstanceAnchor> instanceAnchor(const Image& mask)
{
    std::optional<SetPixelExtent> extent = setPixelExtent(mask);
    if (!extent)
        return std::nullopt;
    return anchorOfExtent(*extent, mask.width(), mask.height());
}

}  // namespace brisane::SegmentationService
