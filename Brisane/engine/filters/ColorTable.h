#pragma once

#include <memory>

#include "Brisane/engine/pipeline/RenderImage.h"

namespace brisane {

class PixelMemory;
class PointRun;

// A colour function of linear RGB held as a lattice of `dimension` points per channel, for
// colours inside the unit cube. Lattice index k of a channel stands for the value (k / (N − 1))²:
// the points are evenly spaced in √x, which is close to how sRGB encoding spreads them over the
// tones (a dark colour gets as many points as a bright one) and costs one square root to find.
// Each entry holds the function's red, green and blue as sign(y) · √|y|, so the lookup squares
// them back (keeping the sign) instead of decoding a curve; a gain and the identity come back
// exactly, and curves that are smooth on encoded values are smooth on these too. Entries are
// (red, green, blue, unused), red index fastest, then green, then blue.
struct ColorTable {
    int dimension = 0;
    std::shared_ptr<const PixelMemory> entries;  // 4 N³ floats

    // The table of what `run` makes of colours, its lattice computed through the run's own
    // stages in parallel. `dimension` is at least 2.
    static ColorTable ofRun(const PointRun& run, int dimension);
};

// `input` through the colour function `table` holds, where `exact` is the same function computed
// stage by stage (the run the table was made of): pixels inside the table's domain (opaque, every
// channel within 0…1) are looked up by tetrahedral interpolation between the four lattice
// points around them; every other pixel (extended-range colour, partial coverage, NaN) is taken
// from `exact`, which is computed only over the part of a band that holds such pixels.
RenderImage colorTableLookup(const RenderImage& input, const ColorTable& table, const RenderImage& exact);

}  // namespace brisane
