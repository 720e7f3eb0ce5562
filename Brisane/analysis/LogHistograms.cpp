/*
 * Counts the pixels of an image area into logarithmic bins, four histograms at once, applying the
 * optional channel rebuild to each pixel as it is read. Threads fill separate histograms without
 * locking, and the calling thread adds them together once the parallel loop has ended. The bin
 * function gives a valid index for every double, so the counting needs no range check.
 */
#include "Brisane/analysis/LogHistograms.h"

#include <cmath>

#include <tbb/blocked_range.h>
#include <tbb/combinable.h>
#include <tbb/parallel_for.h>

#include "Brisane/analysis/ClippedChannelReconstruction.h"

namespace brisane {

int logHistogramBin(double transmittance)
{
    // A transmittance of 0.1 has log10 −1, so (−0.25 + 1) · 4095 = 3071.25 and the bin is 3071.
    double bin = std::trunc((std::log10(std::max(transmittance, 0.0001)) * 0.25 + 1.0) * 4095.0);
    // Negated so that NaN, which std::max passes through as its first argument, also lands in bin
    // 0; converting it to int would be undefined.
    if (!(bin >= 0.0))
        return 0;
    return bin >= 4095.0 ? 4095 : static_cast<int>(bin);
}

LogHistograms logHistograms(const AnalysisRaster& raster, const RasterArea& area,
                            const ClippedChannelReconstruction* plan)
{
    // Bands of rows are counted on the processors, each thread into histograms of its own, which
    // are then added up: counts, so the sums do not depend on the split.
    const int channel = plan ? channelIndex(plan->channel) : 0;
    const int donor = plan ? channelIndex(plan->donor) : 0;
    tbb::combinable<LogHistograms> counted;
    tbb::parallel_for(tbb::blocked_range<int>(area.minY, area.maxY, 16), [&](const tbb::blocked_range<int>& rows) {
        LogHistograms& histograms = counted.local();
        for (int y = rows.begin(); y != rows.end(); ++y)
            for (int x = area.minX; x < area.maxX; ++x) {
                const std::uint16_t* p = raster.pixel(x, y);
                double rgb[3] = {linearOfSample(p[0]), linearOfSample(p[1]), linearOfSample(p[2])};
                if (plan) {
                    // The plan's rebuilding without clamping or re-encoding: the values are only binned.
                    const double threshold = plan->threshold;
                    const double h = rgb[channel];
                    const double m = plan->ratio * rgb[donor];
                    // Up to the threshold the donor's estimate m replaces h, from twice the
                    // threshold h stays, and a smoothstep blends between: at h = 1.5 · threshold,
                    // t and s are both 0.5, half of each. A zero threshold never reaches the
                    // division.
                    if (h <= threshold) {
                        rgb[channel] = m;
                    } else if (h < 2.0 * threshold) {
                        const double t = (2.0 * threshold - h) / threshold;
                        const double s = t * t * (3.0 - 2.0 * t);
                        rgb[channel] = h * (1.0 - s) + m * s;
                    }
                }
                histograms.luminance[static_cast<std::size_t>(logHistogramBin(luminanceOf(rgb[0], rgb[1], rgb[2])))] +=
                    1;
                histograms.red[static_cast<std::size_t>(logHistogramBin(rgb[0]))] += 1;
                histograms.green[static_cast<std::size_t>(logHistogramBin(rgb[1]))] += 1;
                histograms.blue[static_cast<std::size_t>(logHistogramBin(rgb[2]))] += 1;
                histograms.pixelCount += 1;
            }
    });
    LogHistograms histograms;
    // An empty area has no parts to add, so the result stays all zeros.
    counted.combine_each([&](const LogHistograms& part) {
        for (std::size_t bin = 0; bin < LogHistograms::binCount; ++bin) {
            histograms.luminance[bin] += part.luminance[bin];
            histograms.red[bin] += part.red[bin];
            histograms.green[bin] += part.green[bin];
            histograms.blue[bin] += part.blue[bin];
        }
        histograms.pixelCount += part.pixelCount;
    });
    return histograms;
}

}  // namespace brisane
