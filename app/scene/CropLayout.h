#pragma once

// The nine square crops that the model predicts besides the full frame, how well they cover the
// analysis source, and how crop predictions line up with them.
//
// Layout of a W × H analysis source: with ratio = long side / short side, a ratio of 1.65 or more
// gives a strip of nine squares of the short side along the long side (9 columns × 1 row when
// W ≥ H, else 1 × 9); otherwise a 3 × 3 grid of squares of side min(⌊(long + 1) / 2⌋, short). The
// first crop of each axis touches the top or left edge, the last the bottom or right edge.
// Placements run row by row, column by column.

#include <cstdint>
#include <span>
#include <vector>

#include "app/scene/CropPrediction.h"

namespace quessel::RVSceneAnalysis {

inline constexpr double stripAspectRatio = 1.65;
inline constexpr std::int64_t cropCount = 9;

// No placements when W or H is below 1.
std::vector<CropPlacement> cropLayout(std::int64_t width, std::int64_t height);

// Offsets of `count` crops of `side` along an axis of `total` pixels: below 2 crops a single
// centred offset (total − side) / 2 (0 when negative); otherwise offset i =
// max(total − side, 0) × i / (count − 1), rounded half away from zero.
std::vector<std::int64_t> cropOffsets(std::int64_t total, std::int64_t side, std::int64_t count);

// The layout has nine placements whose column intervals together cover 0…W and whose row
// intervals cover 0…H.
bool layoutCoversImage(std::int64_t width, std::int64_t height);

// The share of min(W, 256) × min(H, 256) centre samples that lie in at least two distinct crop
// rectangles; 0 when W or H is below 1.
double consensusCoverageFraction(std::int64_t width, std::int64_t height);

// One prediction a placement of cropLayout(W, H), in layout order: the first prediction with the
// placement's row and column as it is, else a `notAttempted` one without a grid.
std::vector<CropPrediction> alignCropPredictions(std::span<const CropPrediction> predictions, std::int64_t width,
                                                 std::int64_t height);

// One prediction a placement, without a grid, with the given status.
std::vector<CropPrediction> placeholderCropPredictions(std::int64_t width, std::int64_t height,
                                                       CropPrediction::Status status);

}  // namespace quessel::RVSceneAnalysis
