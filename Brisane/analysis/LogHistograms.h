#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "Brisane/analysis/AnalysisPixels.h"
#include "Brisane/analysis/AnalysisRaster.h"

namespace brisane {

struct ClippedChannelReconstruction;

// Four histograms of 4096 counts over log10 transmittance (luminance, red, green, blue) and the
// number of pixels counted. Bin b starts at the transmittance 10^(−4 · (1 − b / 4095)):
// everything at or below 0.0001 (density 4 and more) falls into bin 0, 1.0 into bin 4095.
struct LogHistograms {
    static constexpr int binCount = 4096;
    using Histogram = std::vector<std::int64_t>;

    Histogram luminance = Histogram(binCount, 0);
    Histogram red = Histogram(binCount, 0);
    Histogram green = Histogram(binCount, 0);
    Histogram blue = Histogram(binCount, 0);
    std::int64_t pixelCount = 0;

    friend bool operator==(const LogHistograms&, const LogHistograms&) = default;
};

// trunc((log10(max(x, 0.0001)) · 0.25 + 1) · 4095), kept within 0…4095.
int logHistogramBin(double transmittance);

// The histograms of the linear values of every pixel of `area`, row by row; with a plan, each
// pixel's clipped channel is rebuilt first (no clamping) and the luminance uses the rebuilt
// value.
LogHistograms logHistograms(const AnalysisRaster& raster, const RasterArea& area,
                            const ClippedChannelReconstruction* plan = nullptr);

}  // namespace brisane
