#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Brisane/platform/HugePageBlocks.h"

namespace brisane {

// A small rendering of a negative that the analysis measures: width × height pixels of four
// unsigned 16-bit samples (red, green, blue, alpha; alpha premultiplied), row after row,
// encoded with the sRGB transfer curve in Display P3 or sRGB. Pixel (x, y) starts at sample
// 4 · (y · width + x); the alpha sample is never read by the analysis. The samples of a raster
// of some megabytes lie in a block of their own (each frame's analysis makes them on a worker
// thread of the moment: from the heap, every worker's arena came to keep a raster's worth).
// Samples made by sizing the list are unwritten: whoever makes a raster writes every sample.
struct AnalysisRaster {
    using Samples = std::vector<std::uint16_t, HugePageAllocator<std::uint16_t>>;

    int width = 0;
    int height = 0;
    Samples samples;

    const std::uint16_t* pixel(int x, int y) const
    {
        return samples.data() + 4 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x);
    }
    std::uint16_t* pixel(int x, int y)
    {
        return samples.data() + 4 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x);
    }

    friend bool operator==(const AnalysisRaster&, const AnalysisRaster&) = default;
};

struct RasterSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const RasterSize&, const RasterSize&) = default;
};

// The size of a raster of a W × H source whose long edge is brought down to at most
// `longEdge`: scale = min(longEdge / max(W, H), 1), each side trunc(scale · side) (so a side
// may come out one short of the long edge), raised to `minimumSide` when it is that or less.
RasterSize analysisRasterSize(int sourceWidth, int sourceHeight, double longEdge, int minimumSide);

}  // namespace brisane
