/*
 * Finds connected regions that are set in the seed mask but unset in the composed mask, and sets
 * those that pass tests of place, smoothness, brightness or blueness, and colour. A flood fill
 * gathers sums for each region from per-pixel evidence, then the region's mean colour is compared
 * with tile statistics of the composed sky. Verdicts come last and are written to a copy. Evidence
 * is read from the incoming mask throughout, so accepting one region cannot sway the verdict on
 * another, and their order does not matter.
 */
#include "app/scene/SAMSkyReclaim.h"

#include <cmath>
#include <limits>

#include "app/scene/SAMMaskMorphology.h"

namespace quessel::RVSAMDelineation {
namespace {

constexpr std::int64_t tileSize = 64;
// Samples come from every second row and column, so a full tile has 32 × 32 = 1024 of them and
// this asks for a sixteenth. Changing the stride in skyColourTiles changes what this limit means.
constexpr std::int64_t minimumTileSamples = 64;
constexpr double minimumTileSpread = 4;
constexpr double bandFraction = 0.1;
constexpr double minimumInBandShare = 0.5;
// In luma steps per pixel, which holds only with the one-eighth scale applied in pixelEvidence.
constexpr double maximumMeanGradient = 6;
constexpr double minimumMeanLuma = 120;
constexpr double minimumMeanBlueMinusRed = 10;
// Counted in spreads of the tile's colour, not in pixels.
constexpr double maximumTileDistance = 8;

// Running sums over one region; the means are formed later by dividing by the number of pixels,
// which is at least one because the fill starts from a candidate. The tile distance stays
// infinite, and so fails the test, until it is measured.
struct ReclaimCandidate {
    std::vector<std::int32_t> pixels;
    std::int64_t inBandCount = 0;
    std::int64_t enclosedCount = 0;
    double lumaSum = 0, blueMinusRedSum = 0, gradientSum = 0;
    double redSum = 0, greenSum = 0, blueSum = 0;
    double rowSum = 0, columnSum = 0;
    double tileDistance = std::numeric_limits<double>::infinity();
};

// The per-pixel evidence every candidate is judged on.
struct PixelEvidence {
    std::vector<float> luma, blueMinusRed, gradient;
};

PixelEvidence pixelEvidence(std::span<const std::uint8_t> rgba, std::int64_t width, std::int64_t height)
{
    const auto count = std::size_t(width * height);
    PixelEvidence e{std::vector<float>(count), std::vector<float>(count), std::vector<float>(count, 0.0f)};
    for (std::size_t p = 0; p < count; ++p) {
        const float r = rgba[4 * p], g = rgba[4 * p + 1], b = rgba[4 * p + 2];
        e.luma[p] = 0.299f * r + 0.587f * g + 0.114f * b;
        e.blueMinusRed[p] = b - r;
    }
    const auto L = [&](std::int64_t x, std::int64_t y) { return e.luma[std::size_t(y * width + x)]; };
    for (std::int64_t y = 1; y + 1 < height; ++y)
        for (std::int64_t x = 1; x + 1 < width; ++x) {
            // Sobel differences; their weights add up to 8 for a slope of one step per pixel,
            // hence the factor 0.125 below. A luma ramp rising 10 per column gives gx = 20 + 40 +
            // 20 = 80 and a gradient of 10. The outermost ring lacks neighbours and keeps 0, so it
            // counts as perfectly smooth.
            const float gx = (L(x + 1, y - 1) - L(x - 1, y - 1)) + 2.0f * (L(x + 1, y) - L(x - 1, y))
                           + (L(x + 1, y + 1) - L(x - 1, y + 1));
            const float gy = (L(x - 1, y + 1) + 2.0f * L(x, y + 1) + L(x + 1, y + 1))
                           - (L(x - 1, y - 1) + 2.0f * L(x, y - 1) + L(x + 1, y - 1));
            e.gradient[std::size_t(y * width + x)] = std::sqrt(gx * gx + gy * gy) * 0.125f;
        }
    return e;
}

// The largest row of each column whose composed pixel is set; -1 for a column without sky.
std::vector<std::int64_t> lowestSkyRows(std::span<const std::uint8_t> composed, std::int64_t width,
                                        std::int64_t height)
{
    std::vector<std::int64_t> lowest(std::size_t(width), -1);
    for (std::int64_t y = 0; y < height; ++y)
        for (std::int64_t x = 0; x < width; ++x)
            if (composed[std::size_t(y * width + x)] != 0)
                lowest[std::size_t(x)] = y;
    return lowest;
}

// The count, sums and sums of squares are enough to derive the mean and variance of each channel
// later without a second pass over the pixels.
struct ColourTile {
    std::int64_t samples = 0;
    double sum[3] = {0, 0, 0};
    double squares[3] = {0, 0, 0};
};

// Colour statistics of the composed sky per 64 × 64 tile, from every second row and column.
std::vector<ColourTile> skyColourTiles(std::span<const std::uint8_t> composed, std::span<const std::uint8_t> rgba,
                                       std::int64_t width, std::int64_t height, std::int64_t tilesAcross)
{
    const std::int64_t tilesDown = (height + tileSize - 1) / tileSize;
    std::vector<ColourTile> tiles(std::size_t(tilesAcross * tilesDown));
    for (std::int64_t y = 0; y < height; y += 2)
        for (std::int64_t x = 0; x < width; x += 2) {
            const auto p = std::size_t(y * width + x);
            if (composed[p] == 0)
                continue;
            // With two tiles across, the pixel at x = 70, y = 130 falls in tile 2 × 2 + 1 = 5. The
            // tile counts are rounded up, so partial tiles at the right and bottom edges have a
            // slot.
            ColourTile& tile = tiles[std::size_t((y / tileSize) * tilesAcross + x / tileSize)];
            ++tile.samples;
            for (int c = 0; c < 3; ++c) {
                const double v = rgba[4 * p + std::size_t(c)];
                tile.sum[c] += v;
                tile.squares[c] += v * v;
            }
        }
    return tiles;
}

double distanceToNearestValidTile(const ReclaimCandidate& candidate, const std::vector<ColourTile>& tiles,
                                  std::int64_t tilesAcross)
{
    const double n = double(candidate.pixels.size());
    const double cx = candidate.columnSum / n, cy = candidate.rowSum / n;
    const ColourTile* nearest = nullptr;
    double nearestSquared = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        if (tiles[i].samples < minimumTileSamples)
            continue;
        // The nominal centre is used even for a tile cut off by the image edge. The strict
        // comparison below leaves a tie with the lower tile index.
        const double tx = double(tileSize * (std::int64_t(i) % tilesAcross) + tileSize / 2);
        const double ty = double(tileSize * (std::int64_t(i) / tilesAcross) + tileSize / 2);
        const double squared = (tx - cx) * (tx - cx) + (ty - cy) * (ty - cy);
        if (squared < nearestSquared) {
            nearestSquared = squared;
            nearest = &tiles[i];
        }
    }
    // With no tile populated well enough there is no colour to compare with, and the infinite
    // distance makes accepted() refuse the region.
    if (!nearest)
        return std::numeric_limits<double>::infinity();
    const double means[3] = {candidate.redSum / n, candidate.greenSum / n, candidate.blueSum / n};
    double zSquares = 0;
    for (int c = 0; c < 3; ++c) {
        const double count = double(nearest->samples);
        const double mean = nearest->sum[c] / count;
        // The inner limit stops rounding from putting a negative number under the root; the outer
        // one keeps a tile of uniform colour from dividing by zero.
        const double spread = std::max(std::sqrt(std::max(nearest->squares[c] / count - mean * mean, 0.0)),
                                       minimumTileSpread);
        const double z = (means[c] - mean) / spread;
        zSquares += z * z;
    }
    // Root mean square over the channels: with a spread of 4, being 40 off in one channel gives
    // about 5.8 and passes, while 40 off in all three gives 10 and fails.
    return std::sqrt(zSquares / 3);
}

bool accepted(const ReclaimCandidate& c)
{
    const double n = double(c.pixels.size());
    // Enclosure must hold for every pixel; a single one outside leaves only the band share to
    // qualify the region.
    const bool placed = std::int64_t(c.pixels.size()) == c.enclosedCount || double(c.inBandCount) / n >= minimumInBandShare;
    const bool smooth = c.gradientSum / n <= maximumMeanGradient;
    // Either is enough, so a pale grey region passes on luma and a darker one passes when its blue
    // exceeds its red sufficiently.
    const bool brightOrBlue = c.lumaSum / n >= minimumMeanLuma || c.blueMinusRedSum / n >= minimumMeanBlueMinusRed;
    return placed && smooth && brightOrBlue && c.tileDistance <= maximumTileDistance;
}

}  // namespace

SkyReclaimResult reclaimSeedComponents(std::span<const std::uint8_t> composedMask,
                                       std::span<const std::uint8_t> seedMask, std::span<const std::uint8_t> rgba,
                                       std::span<const std::uint8_t> exclusionMask, std::int64_t width,
                                       std::int64_t height)
{
    SkyReclaimResult result{std::vector<std::uint8_t>(composedMask.begin(), composedMask.end())};
    // The upper limit lets pixel indices be held in 32 bits throughout the fill.
    if (width < 3 || height < 3 || width * height > std::numeric_limits<std::int32_t>::max())
        return result;
    const std::int64_t count = width * height;
    if (std::int64_t(composedMask.size()) != count || std::int64_t(seedMask.size()) != count
        || std::int64_t(rgba.size()) != 4 * count)
        return result;
    const bool excluding = std::int64_t(exclusionMask.size()) == count;
    std::vector<std::uint8_t> candidate(std::size_t(count), 0);
    bool anyCandidate = false;
    for (std::size_t p = 0; p < std::size_t(count); ++p) {
        // Excluded pixels also separate regions: a seed area cut in two by them is filled and
        // judged as two candidates.
        candidate[p] = seedMask[p] != 0 && composedMask[p] == 0 && !(excluding && exclusionMask[p] != 0);
        anyCandidate = anyCandidate || candidate[p];
    }
    if (!anyCandidate)
        return result;

    const PixelEvidence evidence = pixelEvidence(rgba, width, height);
    const std::vector<std::uint8_t> outside = borderConnectedBackground(composedMask, width, height);
    const std::vector<std::int64_t> lowest = lowestSkyRows(composedMask, width, height);
    // The band reaches this many rows both above and below the column's lowest sky row: 72 for a
    // height of 720, and at least 1 for very small images.
    const std::int64_t band = std::max<std::int64_t>(std::llround(bandFraction * double(height)), 1);

    // Candidate components, 4-connected, neighbours up, down, left, right.
    std::vector<ReclaimCandidate> candidates;
    std::vector<std::uint8_t> visited(std::size_t(count), 0);
    std::vector<std::int32_t> queue;
    queue.reserve(1024);
    const auto w = std::int32_t(width);
    for (std::int32_t start = 0; start < std::int32_t(count); ++start) {
        if (!candidate[std::size_t(start)] || visited[std::size_t(start)])
            continue;
        ReclaimCandidate c;
        queue.clear();
        queue.push_back(start);
        visited[std::size_t(start)] = 1;
        // A pixel is marked when queued rather than when visited, so it cannot be queued twice by
        // different neighbours and inflate the sums.
        const auto take = [&](std::int32_t p) {
            if (candidate[std::size_t(p)] && !visited[std::size_t(p)]) {
                visited[std::size_t(p)] = 1;
                queue.push_back(p);
            }
        };
        // Iterates by index because take() appends to the queue, which may reallocate it.
        for (std::size_t head = 0; head < queue.size(); ++head) {
            const std::int32_t p = queue[head];
            const auto i = std::size_t(p);
            const std::int64_t x = p % w, y = p / w;
            c.pixels.push_back(p);
            const std::int64_t skyRow = lowest[std::size_t(x)];
            if (skyRow >= 0 && std::abs(y - skyRow) <= band)
                ++c.inBandCount;
            if (!outside[i])
                ++c.enclosedCount;
            c.lumaSum += evidence.luma[i];
            c.blueMinusRedSum += evidence.blueMinusRed[i];
            c.gradientSum += evidence.gradient[i];
            c.redSum += rgba[4 * i];
            c.greenSum += rgba[4 * i + 1];
            c.blueSum += rgba[4 * i + 2];
            c.rowSum += double(y);
            c.columnSum += double(x);
            if (y > 0)
                take(p - w);
            if (y < height - 1)
                take(p + w);
            // Without the column tests, p - 1 and p + 1 would step into the neighbouring row and
            // join regions across opposite edges.
            if (x > 0)
                take(p - 1);
            if (x < width - 1)
                take(p + 1);
        }
        candidates.push_back(std::move(c));
    }

    const std::int64_t tilesAcross = (width + tileSize - 1) / tileSize;
    const std::vector<ColourTile> tiles = skyColourTiles(composedMask, rgba, width, height, tilesAcross);
    // Must run before the verdicts, since a region still at its initial infinite distance would be
    // refused.
    for (ReclaimCandidate& c : candidates)
        c.tileDistance = distanceToNearestValidTile(c, tiles, tilesAcross);

    for (const ReclaimCandidate& c : candidates) {
        if (!accepted(c))
            continue;
        for (std::int32_t p : c.pixels)
            if (result.composedMask[std::size_t(p)] != 255) {
                result.composedMask[std::size_t(p)] = 255;
                ++result.reclaimedPixels;
            }
        ++result.reclaimedComponents;
    }
    return result;
}

}  // namespace quessel::RVSAMDelineation
