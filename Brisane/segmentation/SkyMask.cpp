/*
 * Finds the sky by growing a region on a small copy of the image. The copy is split into colour,
 * luminance and gradient planes; smooth, bright pixels of the top rows seed one region, whose mean
 * colour moves as neighbours join. Members become 255 in a byte grid, which is blurred and wrapped
 * as a grey image; too small a region gives a blank mask, not an error. Planes, region and byte
 * grid share one index, so their sizes must agree.
 */
#include "Brisane/segmentation/SkyMask.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "Brisane/platform/ImageDrawing.h"
#include "Brisane/platform/SerialQueue.h"
#include "Brisane/segmentation/GrayMaskImage.h"
#include "Brisane/segmentation/SegmentationError.h"
#include "Brisane/segmentation/SegmentationService.h"

namespace brisane::SegmentationService {

namespace {

constexpr int longestGridSide = 384;
constexpr int smallestGridSide = 8;
// Gradients are luminance differences on a 0 to 1 scale, compared strictly: a grey step of 5
// levels in 255 (0.0196) can seed, one of 6 (0.0235) cannot but can still be grown into.
constexpr float seedGradientBelow = 0.02f;
constexpr float seedLuminanceAbove = 0.15f;
constexpr float growthGradientBelow = 0.045f;
// Distance in RGB with channels from 0 to 1: a grey 20 levels from a grey mean lies at 0.136 and
// passes, one 21 levels away lies at 0.143 and does not.
constexpr float growthColourDistanceBelow = 0.14f;
constexpr float smallestSkyFraction = 0.01f;
constexpr int blurRadius = 2;

struct WorkingGrid {
    int width = 0;
    int height = 0;
    int scaledHeight = 0;  // the height before the smallest side is applied
};

// scale = min(384 / max(w, h), 1); each side scaled and rounded (halves away from zero), at least 8.
WorkingGrid workingGrid(int width, int height)
{
    // The cap of 1 keeps the scale from enlarging small images. 6000 × 4000 gives scale 0.064 and
    // a grid of 384 × 256; 3000 × 40 gives 384 × 5, raised to 384 × 8 while scaledHeight stays 5.
    const double scale = std::min(double(longestGridSide) / std::max(width, height), 1.0);
    const int scaledWidth = int(std::round(scale * width));
    const int scaledHeight = int(std::round(scale * height));
    return {std::max(scaledWidth, smallestGridSide), std::max(scaledHeight, smallestGridSide), scaledHeight};
}

// The grid's colour and luminance planes and the luminance gradient, index = row × width + column.
struct GridPlanes {
    int width = 0;
    int height = 0;
    std::vector<float> red, green, blue, luminance, gradient;
};

GridPlanes planesOf(const cv::Mat& rgba)
{
    GridPlanes planes;
    planes.width = rgba.cols;
    planes.height = rgba.rows;
    const std::size_t count = std::size_t(rgba.cols) * std::size_t(rgba.rows);
    for (auto* plane : {&planes.red, &planes.green, &planes.blue, &planes.luminance, &planes.gradient})
        plane->resize(count);
    for (int y = 0; y < rgba.rows; ++y) {
        const std::uint8_t* pixel = rgba.ptr<std::uint8_t>(y);
        for (int x = 0; x < rgba.cols; ++x, pixel += 4) {
            const std::size_t i = std::size_t(y) * std::size_t(rgba.cols) + std::size_t(x);
            const float r = pixel[0] / 255.0f, g = pixel[1] / 255.0f, b = pixel[2] / 255.0f;
            planes.red[i] = r;
            planes.green[i] = g;
            planes.blue[i] = b;
            planes.luminance[i] = 0.2126f * r + 0.7152f * g + 0.0722f * b;
        }
    }
    // G = the larger of the horizontal and vertical luminance differences between the two
    // neighbours (clamped to the grid, not halved).
    const int W = planes.width, H = planes.height;
    auto L = [&](int x, int y) { return planes.luminance[std::size_t(y) * std::size_t(W) + std::size_t(x)]; };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float horizontal = std::fabs(L(std::min(x + 1, W - 1), y) - L(std::max(x - 1, 0), y));
            const float vertical = std::fabs(L(x, std::min(y + 1, H - 1)) - L(x, std::max(y - 1, 0)));
            planes.gradient[std::size_t(y) * std::size_t(W) + std::size_t(x)] = std::max(horizontal, vertical);
        }
    return planes;
}

// The growing region: members in the order they joined (read by a cursor, never removed), the
// member flags, the count and the colour sums, all in single precision.
struct SkyRegion {
    std::vector<int> members;
    std::vector<bool> isMember;
    // A float holds the count exactly, since the grid has at most 384 × 384 = 147456 pixels, far
    // below 2^24.
    float count = 0;
    float redSum = 0, greenSum = 0, blueSum = 0;

    void add(const GridPlanes& planes, int i)
    {
        isMember[std::size_t(i)] = true;
        members.push_back(i);
        count += 1;
        redSum += planes.red[std::size_t(i)];
        greenSum += planes.green[std::size_t(i)];
        blueSum += planes.blue[std::size_t(i)];
    }

    // Needs at least one member, or the mean divides by zero; the growth loop meets this because
    // it calls only while visiting a member.
    float distanceToMean(const GridPlanes& planes, int i) const
    {
        const float dr = planes.red[std::size_t(i)] - redSum / count;
        const float dg = planes.green[std::size_t(i)] - greenSum / count;
        const float db = planes.blue[std::size_t(i)] - blueSum / count;
        return std::sqrt(dr * dr + dg * dg + db * db);
    }
};

// Seeds from the band of top rows, each row from the left, then grows breadth first: for each
// member in joining order its neighbours above, below, left and right; a neighbour that passes
// joins at once, so later tests see the new mean.
SkyRegion grownRegion(const GridPlanes& planes, int seedRows)
{
    const int W = planes.width, H = planes.height;
    SkyRegion region;
    region.isMember.assign(std::size_t(W) * std::size_t(H), false);
    // Seeds need not touch one another: separate patches of the band all join one region and share
    // one mean.
    for (int y = 0; y < std::min(seedRows, H); ++y)
        for (int x = 0; x < W; ++x) {
            const int i = y * W + x;
            if (planes.gradient[std::size_t(i)] < seedGradientBelow && planes.luminance[std::size_t(i)] > seedLuminanceAbove)
                region.add(planes, i);
        }
    // The size is read anew each round because add appends during the loop; an index stays valid
    // when the vector reallocates, an iterator would not. The loop ends because a pixel joins at
    // most once.
    for (std::size_t cursor = 0; cursor < region.members.size(); ++cursor) {
        const int i = region.members[cursor];
        const int x = i % W, y = i / W;
        const int neighbours[4][2] = {{x, y - 1}, {x, y + 1}, {x - 1, y}, {x + 1, y}};
        for (const auto& [nx, ny] : neighbours) {
            if (nx < 0 || nx >= W || ny < 0 || ny >= H)
                continue;
            const int n = ny * W + nx;
            if (region.isMember[std::size_t(n)] || !(planes.gradient[std::size_t(n)] < growthGradientBelow))
                continue;
            // A neighbour refused here is not marked, so another member may test it again against
            // a later mean.
            if (region.distanceToMean(planes, n) < growthColourDistanceBelow)
                region.add(planes, n);
        }
    }
    return region;
}

}  // namespace

std::vector<std::uint8_t> boxBlur(std::span<const std::uint8_t> grid, int width, int height, int radius)
{
    if (width < 0 || height < 0 || grid.size() != std::size_t(width) * std::size_t(height))
        throw std::invalid_argument("boxBlur: the grid does not hold width × height bytes");
    if (radius <= 0 || grid.empty())
        return {grid.begin(), grid.end()};
    // The first pass writes to its own buffer, so later columns still average the unblurred bytes.
    std::vector<int> rows(grid.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int from = std::max(x - radius, 0), to = std::min(x + radius, width - 1);
            int sum = 0;
            for (int k = from; k <= to; ++k)
                sum += grid[std::size_t(y) * std::size_t(width) + std::size_t(k)];
            // The divisor counts only columns inside the row: with radius 2, a row starting 255,
            // 255, 0, 0, 0 gives 510 / 3 = 170 at column 0 and 510 / 5 = 102 at column 2.
            rows[std::size_t(y) * std::size_t(width) + std::size_t(x)] = sum / (to - from + 1);
        }
    std::vector<std::uint8_t> blurred(grid.size());
    for (int y = 0; y < height; ++y) {
        const int from = std::max(y - radius, 0), to = std::min(y + radius, height - 1);
        for (int x = 0; x < width; ++x) {
            int sum = 0;
            for (int k = from; k <= to; ++k)
                sum += rows[std::size_t(k) * std::size_t(width) + std::size_t(x)];
            blurred[std::size_t(y) * std::size_t(width) + std::size_t(x)] = std::uint8_t(sum / (to - from + 1));
        }
    }
    return blurred;
}

Image skyRegionMask(const Image& image)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        throw SegmentationError(SegmentationError::Case::bufferConversionFailed);
    const WorkingGrid grid = workingGrid(image.width(), image.height());
    cv::Mat rgba;
    try {
        rgba = drawImagePixels(image, {grid.width, grid.height, PixelDepth::uint8, ColorSpace::sRGB()},
                               DrawingInterpolation::medium);
    } catch (const std::exception&) {
        throw SegmentationError(SegmentationError::Case::bufferConversionFailed);
    }
    const GridPlanes planes = planesOf(rgba);
    // The branches meet at 2 rows: a scaled height of 49 gives 2, one of 50 gives 50 / 25 = 2, and
    // one of 256 gives 10.
    const int seedRows = grid.scaledHeight < 50 ? 2 : grid.height / 25;
    const SkyRegion region = grownRegion(planes, seedRows);

    std::vector<std::uint8_t> bytes(std::size_t(grid.width) * std::size_t(grid.height), 0);
    // On a 384 × 256 grid the limit is 983.04, so 984 members are needed; an empty region falls
    // short on every grid, as the smallest has 64 pixels.
    if (smallestSkyFraction * float(grid.width * grid.height) <= region.count) {
        for (int i : region.members)
            bytes[std::size_t(i)] = 255;
        bytes = boxBlur(bytes, grid.width, grid.height, blurRadius);
    }
    return grayMaskImage(bytes, grid.width, grid.height);
}

Image skyMask(const Image& image)
{
    // The lambda can hold image by reference because the call waits until the work item has run.
    return queue().sync([&] { return skyRegionMask(image); });
}

}  // namespace brisane::SegmentationService
