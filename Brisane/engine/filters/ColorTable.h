#pragma once

#include <memory>

#include "Brisane/engine/pipeline/RenderImage.h"

namespace brisane {

class PixelMemory;
class PointRun;

// A colour function of linear RGB held as a lattice of `dimension` points per channel, for
// colours inside the unit cube. The lattice is evenly spaced in a shaped value close to √x with
// a short straight toe at black (ColorTable.cpp): like sRGB encoding it gives the dark tones as
// many points as the bright ones, and it costs one square root to find. Each entry holds the
// function's red, green and blue in the same shaped values, so the lookup squares them back
// instead of decoding a curve, and outputs that cross zero stay smooth. Entries are (red, green,
// blue, unused), red index fastest, then green, then blue.
struct ColorTable {
    int dimension = 0;
    std::shared_ptr<const PixelMemory> entries;  // 4 N³ floats

    // The table of what `run` makes of colours, its lattice computed through the run's own
    // stages in parallel. `dimension` is at least 2.
    static ColorTable ofRun(const PointRun& run, int dimension);
};

// `input` through the colour function `table` holds, where `exact` is the same function computed
// stage by stage (the run the table was made of, from `input`): pixels inside the table's domain
// (opaque, every channel within 0…1) are looked up by tetrahedral interpolation between the four
// lattice points around them; every other pixel (extended-range colour, partial coverage, NaN)
// goes through `exact`, with the bits a render of the run's result gives it. Only those pixels
// are computed that way: each band gathers them into a row of their own.
RenderImage colorTableLookup(const RenderImage& input, const ColorTable& table, const PointRun& exact);

}  // namespace brisane
