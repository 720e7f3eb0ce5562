#pragma once

#include <optional>
#include <vector>

#include "Brisane/engine/pipeline/RenderImage.h"
#include "Brisane/model/HealSpot.h"

namespace brisane {

// Dust and scratch removal with filters alone, spot by spot, each on the result of the one
// before: a soft-edged disc over the spot shows the donor region's detail laid on a smooth fill
// interpolated from the spot's surroundings (donor + fill − blurred donor), with the spot's
// per-channel gains on the donor. Spots with a heal engine are not meant for this stage (the
// caller filters them out); `stroke` and `engine` are not read. All work of a spot is confined
// to the box around its disc; outside the discs every pixel is the input's. An empty list
// returns the image itself; the result has the input's extent.
RenderImage applyLegacySpotHealing(const RenderImage& image, const std::vector<HealSpot>& spots);

// Where one spot heals in an image of width W and height H, in image coordinates relative to
// the extent's origin (y up):
//   r = max(W × radius, 1.5), R = 1.5 r, blur radius b = max(1.1 r, 1.5)
//   centre (cx, cy) = (W × x, H × (1 − y))
//   donor (sx, sy) = (cx + W × sourceDX, cy − W × sourceDY) for an explicit offset; otherwise
//     3.6 r from the centre towards the middle of the image on both axes; then sx is kept to
//     R…W − R and sy to R…H − R (raised first, then lowered), so the donor disc lies inside.
// Absent when a value of the spot is not finite, or r exceeds W + H (no spot is that large).
struct LegacySpotGeometry {
    double innerRadius = 0;
    double outerRadius = 0;
    double blurRadius = 0;
    double centerX = 0;
    double centerY = 0;
    double donorX = 0;
    double donorY = 0;
};
std::optional<LegacySpotGeometry> legacySpotGeometry(const HealSpot& spot, double width, double height);

}  // namespace brisane
