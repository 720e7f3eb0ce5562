#pragma once

// Sky from the image alone, for an analysis without a full-frame prediction: a wide run of smooth
// columns along the top edge gives the sky colour; a smooth region of that colour grows from the
// top band, the rows just below it are filled, only regions anchored broadly at the top edge are
// kept, and a nearly colourless result covering most of the frame (a blank scan) is vetoed.
// Masks are one byte a pixel, non-zero where set.

#include <cstdint>
#include <span>
#include <vector>

#include "app/scene/RVSceneImageFeatures.h"
#include "app/scene/SkyExpansion.h"

namespace quessel::RVSkyMask {

// Per pixel the larger of the luma step and half the summed chroma step across it, horizontally
// or vertically (neighbours clamped to the grid).
std::vector<float> edgeStrength(const RVSceneImageFeatures& features);

// Adds, without asking for connectivity, every pixel at most max(1, 2 % of the height) rows below
// the mask's bottom line (columnBottomProfile) whose edge strength is below 0.065 and whose chroma
// lies within 0.095 of the sky colour.
void fillBelowSky(std::vector<std::uint8_t>& mask, std::span<const float> edge, const RVSceneImageFeatures& features,
                  const Chroma& sky);

// Keeps the 4-connected components that touch row 0 over a span of at least 4 columns (width / 25
// from 100 columns on) and hold at least 8 pixels (n / 5,000 from 40,000 pixels on).
std::vector<std::uint8_t> keepTopAnchoredComponents(std::span<const std::uint8_t> mask, std::int64_t width,
                                                    std::int64_t height);

// The sky mask of the features' grid; all 0 when no sky is found (and for features whose planes
// do not fill the grid).
std::vector<std::uint8_t> uniformTopSky(const RVSceneImageFeatures& features);

}  // namespace quessel::RVSkyMask
