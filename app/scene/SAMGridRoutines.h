#pragma once

// Small grid and tensor routines the SAM delineation stages share: a flood from the grid border,
// the largest-first order of seed components, the one-dimensional pass of the exact squared
// distance transform, packing prompt points as half-precision values, and reading one
// low-resolution mask out of the mask decoder's output. Pure functions; no state.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "Brisane/platform/Tensor.h"
#include "app/scene/SAMDelineationRecords.h"

namespace quessel::RVSAMDelineation {

// Marks in `visited` (one flag a pixel, updated in place) every pixel whose mask byte is 0 and
// that is 4-connected through such pixels to the grid border. `stack` is scratch the caller
// keeps. Nothing happens when the width is below 1 or a map does not hold width × height entries
// (or more than 2³¹ − 1 cells).
void floodFromBorder(std::vector<std::int32_t>& stack, std::int64_t height, std::int64_t width,
                     std::span<const std::uint8_t> mask, std::vector<std::uint8_t>& visited);

// Largest pixel count first; equal counts keep their order.
void sortSeedComponentsLargestFirst(std::vector<SeedComponent>& components);

// Replaces f[0 … n − 1] by d[q] = min over p of ((q − p)² + f[p]), the lower envelope of
// parabolas. An empty sequence is left alone.
void squaredDistanceTransform1D(std::span<double> values);

// Writes point i's x, rounded to the nearest half-precision value, at element s[1] · i of a
// half-precision buffer of shape [1, N, 2] with strides `strides` (at least three), and its y at
// s[1] · i + s[2]. Nothing else is written; a point whose place lies outside the buffer is
// skipped. (The half values are handed on as their bit patterns.)
void packPointsFloat16(std::span<std::uint16_t> buffer, std::span<const std::pair<double, double>> points,
                       std::span<const std::int64_t> strides);

// Channel `index` of a [batch, masks, 256, 256] output (batch 0), 256 × 256 values row-major, read
// through the tensor's own strides and element type; nothing for any other shape or an index
// beyond the masks.
std::optional<std::vector<float>> selectedLowResMask(const brisane::Tensor& lowResMasks, std::int64_t index);

}  // namespace quessel::RVSAMDelineation
