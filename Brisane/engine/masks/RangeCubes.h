#pragma once

#include <optional>

#include "Brisane/engine/masks/RangeCubeMemo.h"
#include "Brisane/engine/masks/RangeLattice.h"
#include "Brisane/engine/pipeline/PixelRect.h"
#include "Brisane/engine/pipeline/RenderImage.h"

namespace brisane {

struct MaskComponent;

// The lattice kind a range component is evaluated with, from its kind and its stored range
// semantics version:
//   luminanceRange  third-version id → luminanceV3; second-version id → luminanceV2;
//                   first-version id or none → luminanceV1
//   colorRange      second-version id → colorV2; first-version id or none → colorV1
// Any other id (for a colour range also the third-version one), or another kind: none.
std::optional<RangeCubeKey::Membership> rangeCubeMembership(const MaskComponent& component);

// The range mask of a luminance or colour range component (a grey image cropped to `rect`), or
// the null image when its range data cannot be used. `source` is the image whose colours are
// evaluated (linear, working space). Lattices come from `memo`, keyed by everything the range
// definition holds (built and stored on a miss):
//   luminanceV1  linear 33-point lattice of the first-version luminance membership of
//                Y = 0.2126 r + 0.7152 g + 0.0722 b; non-finite bounds or feathers give none;
//                the range 0…1 without feathers selects everything (a white image, no lattice)
//   luminanceV2  linear 33-point lattice of the contribution union over Y; needs at least one
//                contribution with finite bounds
//   luminanceV3  encoded 49-point lattice of the union over the normalised lightness of Y;
//                same precondition
//   colorV1      linear 33-point lattice of the first-version colour membership over the first
//                eight finite samples; none of them gives none; a tolerance of 300 or more
//                selects everything
//   colorV2      encoded 49-point lattice of the contribution union; needs a contribution with
//                a finite base radius and a finite representative
// `luminanceRangeCube` takes the three luminance kinds and `colorRangeCube` the two colour kinds;
// a kind of the other family gives none.
RenderImage luminanceRangeCube(const MaskComponent& component, RangeCubeKey::Membership membership,
                               const RenderImage& source, const PixelRect& rect, RangeCubeMemo& memo);
RenderImage colorRangeCube(const MaskComponent& component, RangeCubeKey::Membership membership,
                           const RenderImage& source, const PixelRect& rect, RangeCubeMemo& memo);

// The memo key of a usable range definition; none when the range data cannot be used or
// selects everything without a lattice.
std::optional<RangeCubeKey> rangeCubeKey(const MaskComponent& component, RangeCubeKey::Membership membership);

// The membership function of a linear colour that a usable range definition's lattice holds;
// none as for `rangeCubeKey`.
std::optional<RangeMembership> rangeMembership(const MaskComponent& component, RangeCubeKey::Membership membership);

}  // namespace brisane
