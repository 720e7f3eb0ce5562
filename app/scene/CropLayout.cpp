/*
 * Places square crops over an image and matches predictions to them. cropLayout is the single
 * source of positions: the coverage check, the consensus measure, the alignment and the
 * placeholders all call it again with the image size, so they agree on the order and on the row
 * and column numbers. cropOffsets spreads the crops along one axis, and cropLayout combines the
 * offsets of both axes into a grid.
 */
#include "app/scene/CropLayout.h"

#include <algorithm>
#include <cmath>

namespace quessel::RVSceneAnalysis {

namespace {

struct Interval {
    std::int64_t start, end;  // [start, end)
};

// Whether the intervals together cover 0…total: sorted by start then end, each must begin no
// later than the furthest end so far, the first at 0 or before, and the furthest end reach total.
bool intervalsCover(std::vector<Interval> intervals, std::int64_t total)
{
    if (total <= 0 || intervals.empty())
        return false;
    std::sort(intervals.begin(), intervals.end(),
              [](const Interval& a, const Interval& b) { return a.start != b.start ? a.start < b.start : a.end < b.end; });
    // After sorting, the first interval has the smallest start, so nothing else could cover
    // position 0 either.
    if (intervals.front().start > 0)
        return false;
    std::int64_t reach = intervals.front().end;
    for (const Interval& interval : intervals) {
        // A gap: after [0, 4) an interval starting at 5 leaves position 4 uncovered, and later
        // ones start no earlier.
        if (interval.start > reach)
            return false;
        reach = std::max(reach, interval.end);
    }
    return reach >= total;
}

// centre of sample k of `samples` along an axis of `length` pixels
std::int64_t samplePosition(std::int64_t k, std::int64_t samples, std::int64_t length)
{
    // When samples equals length this gives exactly k, so small images are examined pixel by
    // pixel.
    return std::min(length - 1, (2 * k + 1) * length / (2 * samples));
}

}  // namespace

std::vector<std::int64_t> cropOffsets(std::int64_t total, std::int64_t side, std::int64_t count)
{
    // A single crop is centred, or starts at 0 when it is longer than the axis.
    if (count < 2)
        return {total - side < 0 ? 0 : (total - side) / 2};
    const std::int64_t travel = std::max<std::int64_t>(total - side, 0);
    std::vector<std::int64_t> offsets;
    offsets.reserve(std::size_t(count));
    for (std::int64_t i = 0; i < count; ++i)
        offsets.push_back(std::int64_t(std::round(double(travel) * double(i) / double(count - 1))));
    return offsets;
}

std::vector<CropPlacement> cropLayout(std::int64_t width, std::int64_t height)
{
    if (width < 1 || height < 1)
        return {};
    const std::int64_t longSide = std::max(width, height), shortSide = std::min(width, height);
    const double ratio = double(longSide) / double(shortSide);
    // Half the long side, rounded up, but never more than the short side, so the square fits the
    // image. An image of 1000 × 600 in the 3 × 3 grid gets side 500, columns at 0, 250, 500 and
    // rows at 0, 50, 100.
    std::int64_t columns = 3, rows = 3, side = std::min((longSide + 1) / 2, shortSide);
    // Long strips get a single line of crops along the long axis, each spanning the whole short
    // side.
    if (ratio >= stripAspectRatio) {
        side = shortSide;
        columns = width < height ? 1 : cropCount;
        rows = width < height ? cropCount : 1;
    }
    const std::vector<std::int64_t> columnOffsets = cropOffsets(width, side, columns);
    const std::vector<std::int64_t> rowOffsets = cropOffsets(height, side, rows);
    std::vector<CropPlacement> placements;
    placements.reserve(std::size_t(rows * columns));
    for (std::int64_t row = 0; row < rows; ++row)
        for (std::int64_t column = 0; column < columns; ++column)
            placements.push_back({row, column, {columnOffsets[std::size_t(column)], rowOffsets[std::size_t(row)], side, side}});
    return placements;
}

bool layoutCoversImage(std::int64_t width, std::int64_t height)
{
    const std::vector<CropPlacement> layout = cropLayout(width, height);
    if (std::int64_t(layout.size()) != cropCount)
        return false;
    std::vector<Interval> columns, rows;
    for (const CropPlacement& placement : layout) {
        columns.push_back({placement.rect.x, placement.rect.x + placement.rect.width});
        rows.push_back({placement.rect.y, placement.rect.y + placement.rect.height});
    }
    // Testing each axis by itself is enough because the layout pairs every column offset with
    // every row offset.
    return intervalsCover(std::move(columns), width) && intervalsCover(std::move(rows), height);
}

double consensusCoverageFraction(std::int64_t width, std::int64_t height)
{
    if (width < 1 || height < 1)
        return 0;
    std::vector<PixelRect> rects;
    for (const CropPlacement& placement : cropLayout(width, height))
        if (!placement.rect.isEmpty() && std::find(rects.begin(), rects.end(), placement.rect) == rects.end())
            rects.push_back(placement.rect);
    const std::int64_t columns = std::min<std::int64_t>(width, 256), rows = std::min<std::int64_t>(height, 256);
    std::int64_t counted = 0;
    for (std::int64_t i = 0; i < rows; ++i) {
        const std::int64_t y = samplePosition(i, rows, height);
        for (std::int64_t j = 0; j < columns; ++j) {
            const std::int64_t x = samplePosition(j, columns, width);
            const auto containing = std::count_if(rects.begin(), rects.end(),
                                                  [&](const PixelRect& rect) { return rect.contains(x, y); });
            // For 100 × 100 in the 3 × 3 grid, with side 50 and offsets 0, 25, 50, only the four
            // 25 × 25 corners lie in a single crop, which gives 0.75.
            if (containing >= 2)
                ++counted;
        }
    }
    return double(counted) / double(columns * rows);
}

std::vector<CropPrediction> alignCropPredictions(std::span<const CropPrediction> predictions, std::int64_t width,
                                                 std::int64_t height)
{
    std::vector<CropPrediction> aligned;
    for (const CropPlacement& placement : cropLayout(width, height)) {
        // Matched by row and column alone: the first of several duplicates wins, its own rect is
        // kept, and predictions for positions not in the layout are dropped.
        const auto match = std::find_if(predictions.begin(), predictions.end(), [&](const CropPrediction& prediction) {
            return prediction.row == placement.row && prediction.column == placement.column;
        });
        if (match != predictions.end())
            aligned.push_back(*match);
        else
            aligned.push_back({placement.row, placement.column, placement.rect, std::nullopt,
                               CropPrediction::Status::notAttempted});
    }
    return aligned;
}

std::vector<CropPrediction> placeholderCropPredictions(std::int64_t width, std::int64_t height,
                                                       CropPrediction::Status status)
{
    std::vector<CropPrediction> placeholders;
    for (const CropPlacement& placement : cropLayout(width, height))
        placeholders.push_back({placement.row, placement.column, placement.rect, std::nullopt, status});
    return placeholders;
}

}  // namespace quessel::RVSceneAnalysis
