#pragma once

// What the full pass and the localized update share about model tiles: the plan, how a tile is
// filled from a working bitmap, and the arithmetic of the feathered sums. Both go through these
// very functions, so a pixel the update recomputes comes out bit for bit as the full pass gives
// it. Include only from .cpp files: it brings in OpenCV.

#include <opencv2/core.hpp>

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "Brisane/io/CancellationError.h"
#include "Brisane/io/CancellationToken.h"
#include "Brisane/retouch/DenoisePass.h"

namespace brisane::denoisetiles {

inline void stopIfCancelled(const CancellationToken& cancellation)
{
    if (cancellation.isCancelled())
        throw CancellationError();
}

constexpr float sampleScale = 1.0f / 65535.0f;  // the single-precision value nearest to 1/65535

struct Tile {
    int x, y;
    int column, row;  // indices into the plan's origins
};

// Every tile of an image, row by row, with the feather profiles of each column and row of tiles.
struct TilePlan {
    std::vector<int> xs, ys;
    std::vector<std::vector<float>> columnWeights, rowWeights;
    std::vector<Tile> tiles;

    bool endsRowOfTiles(const Tile& tile) const { return std::size_t(tile.column) + 1 == xs.size(); }
    // The first image row below the rows `tile`'s row of tiles finishes (all tiles over them added).
    int firstUnfinishedRow(const Tile& tile, int height) const
    {
        return std::size_t(tile.row) + 1 == ys.size() ? height : ys[std::size_t(tile.row) + 1];
    }
    const std::vector<float>& columnWeightsOf(const Tile& tile) const { return columnWeights[std::size_t(tile.column)]; }
    const std::vector<float>& rowWeightsOf(const Tile& tile) const { return rowWeights[std::size_t(tile.row)]; }
};

inline TilePlan planTiles(int width, int height, int side)
{
    TilePlan plan;
    plan.xs = DenoisePass::tilePositions(width, side);
    plan.ys = DenoisePass::tilePositions(height, side);
    for (int x : plan.xs)
        plan.columnWeights.push_back(DenoisePass::featherProfile(x, side, width));
    for (int y : plan.ys)
        plan.rowWeights.push_back(DenoisePass::featherProfile(y, side, height));
    for (std::size_t r = 0; r < plan.ys.size(); ++r)
        for (std::size_t c = 0; c < plan.xs.size(); ++c)
            plan.tiles.push_back({plan.xs[c], plan.ys[r], int(c), int(r)});
    return plan;
}

// Row i of a model tile at (x, y), read from `bitmap` whose pixel (0, 0) is image pixel
// (originX, originY) and which holds every pixel the tile reads: image rows below the bottom
// (`height`) repeat the last row, columns beyond the right edge (`width`) repeat the row's last
// pixel; red, green and blue planes of samples × 1/65535.
inline void fillTileRow(const cv::Mat& bitmap, int originX, int originY, int width, int height, const Tile& tile,
                        int side, int i, std::span<float> values)
{
    const std::size_t plane = std::size_t(side) * std::size_t(side);
    const int inside = std::min(width - tile.x, side);
    const int imageRow = std::min(height - 1, tile.y + i);
    const std::uint16_t* row = bitmap.ptr<std::uint16_t>(imageRow - originY) + 4 * (tile.x - originX);
    for (int c = 0; c < 3; ++c) {
        float* out = &values[std::size_t(c) * plane + std::size_t(i) * std::size_t(side)];
        for (int j = 0; j < inside; ++j)
            out[j] = float(row[4 * j + c]) * sampleScale;
        std::fill(out + inside, out + side, out[inside - 1]);
    }
}

// One row of a tile's output added into feathered sums: `count` pixels, each channel's sum
// gaining output × (column weight × row weight), the weight sum gaining that weight. An output
// value that is not finite (NaN, ±infinity) is external data no conversion may see: the tile's
// own input value stands in for it.
inline void addWeightedRow(float* redSum, float* greenSum, float* blueSum, float* weightSum, const float* output,
                           const float* input, std::size_t plane, const float* columnWeight, float rowWeight, int count)
{
    float* sums[3] = {redSum, greenSum, blueSum};
    for (std::size_t c = 0; c < 3; ++c) {
        const float* out = output + c * plane;
        const float* in = input + c * plane;
        float* channelSum = sums[c];
        for (int j = 0; j < count; ++j) {
            const float value = std::isfinite(out[j]) ? out[j] : in[j];
            channelSum[j] += value * (columnWeight[j] * rowWeight);
        }
    }
    for (int j = 0; j < count; ++j)
        weightSum[j] += columnWeight[j] * rowWeight;
}

// The weighted mean of a pixel's sums, clipped to 0…1, as a 16-bit sample (the nearest integer).
inline std::uint16_t meanSample(float sum, float weight)
{
    float value = sum / weight;
    value = value > 0 ? (value < 1 ? value : 1.0f) : 0.0f;  // NaN gives 0
    return std::uint16_t(value * 65535.0f + 0.5f);
}

}  // namespace brisane::denoisetiles
