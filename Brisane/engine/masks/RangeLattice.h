#pragma once

#include <functional>

#include "Brisane/engine/masks/RangeCubeMemo.h"
#include "Brisane/engine/pipeline/PixelRect.h"
#include "Brisane/engine/pipeline/RenderImage.h"

namespace brisane {

// A membership function of a linear RGB colour, 0…1. Called from several threads at once.
using RangeMembership = std::function<double(double r, double g, double b)>;

// The lattice of `membership` with `dimension` points per axis. Point (ri, gi, bi) stands for
// the linear colour (ri, gi, bi) / (dimension − 1) of a linear lattice; in an encoded lattice
// those values are sRGB-encoded and decoded to linear first (x ≤ 0.04045: x / 12.92, else
// ((x + 0.055) / 1.055)^2.4). Each value is stored as 0 when it is ≤ 0 (or NaN) and as
// min(m, 1) otherwise, as (m, m, m, 1), red index fastest, then green, then blue.
// The blue slices are evaluated in parallel; each lands at its fixed place, so the bytes never
// depend on the number of threads.
RangeLattice buildRangeLattice(int dimension, bool encodedLattice, const RangeMembership& membership);

// The lattice as a colour cube over linear sRGB applied to `image`, cropped to `rect`: the
// mask (m, m, m) of every pixel. An encoded lattice is looked up with the image's colours
// sRGB-encoded first.
RenderImage applyRangeLattice(const RenderImage& image, const RangeLattice& lattice, int dimension,
                              bool encodedLattice, const PixelRect& rect);

// The lattice under `key` from the memo, built and stored on a miss.
RangeLattice memoizedRangeLattice(RangeCubeMemo& memo, const RangeCubeKey& key, const RangeMembership& membership);

}  // namespace brisane
