#include "Brisane/analysis/LogHistograms.h"

#include <cmath>

#include "Brisane/analysis/ClippedChannelReconstruction.h"

namespace brisane {

int logHistogramBin(double transmittance)
{
    double bin = std::trunc((std::log10(std::max(transmittance, 0.0001)) * 0.25 + 1.0) * 4095.0);
    if (!(bin >= 0.0))
        return 0;
    return bin >= 4095.0 ? 4095 : static_cast<int>(bin);
}

LogHistograms logHistograms(const AnalysisRaster& raster, const RasterArea& area,
                            const ClippedChannelReconstruction* plan)
{
    LogHistograms histograms;
    const int channel = plan ? channelIndex(plan->channel) : 0;
    const int donor = plan ? channelIndex(plan->donor) : 0;
    for (int y = area.minY; y < area.maxY; ++y)
        for (int x = area.minX; x < area.maxX; ++x) {
            const std::uint16_t* p = raster.pixel(x, y);
            double rgb[3] = {linearOfSample(p[0]), linearOfSample(p[1]), linearOfSample(p[2])};
            if (plan) {
                // The plan's rebuilding without clamping or re-encoding: the values are only binned.
                const double threshold = plan->threshold;
                const double h = rgb[channel];
                const double m = plan->ratio * rgb[donor];
                if (h <= threshold) {
                    rgb[channel] = m;
                } else if (h < 2.0 * threshold) {
                    const double t = (2.0 * threshold - h) / threshold;
                    const double s = t * t * (3.0 - 2.0 * t);
                    rgb[channel] = h * (1.0 - s) + m * s;
                }
            }
            histograms.luminance[static_cast<std::size_t>(logHistogramBin(luminanceOf(rgb[0], rgb[1], rgb[2])))] += 1;
            histograms.red[static_cast<std::size_t>(logHistogramBin(rgb[0]))] += 1;
            histograms.green[static_cast<std::size_t>(logHistogramBin(rgb[1]))] += 1;
            histograms.blue[static_cast<std::size_t>(logHistogramBin(rgb[2]))] += 1;
            histograms.pixelCount += 1;
        }
    return histograms;
}

}  // namespace brisane
