/*
 * Decides from the share of pixels in histogram bin 0 whether one colour channel was crushed to
 * black, and if so prepares its reconstruction. The three fractions are recorded whatever the
 * outcome. Only a colour negative with a single clipped channel reaches the pixel pass, which
 * measures that channel against its donor over the analysis area. If the pass yields no median,
 * the outcome says so and no plan is set.
 */
#include "Brisane/analysis/ClipEvidence.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Brisane/engine/EngineNumerics.h"

namespace brisane {

namespace {

// The ratio clipped / donor measured where the clipped channel still carries a little signal:
// the median of an 8192-bin histogram of log2 ratios over −16…8.
std::optional<double> donorRatio(const AnalysisRaster& raster, const RasterArea& area, QSColorChannel clipped,
                                 QSColorChannel donor)
{
    std::vector<std::int64_t> bins(8192, 0);
    std::int64_t total = 0;
    const int c = channelIndex(clipped);
    const int d = channelIndex(donor);
    for (int y = area.minY; y < area.maxY; ++y)
        for (int x = area.minX; x < area.maxX; ++x) {
            const std::uint16_t* p = raster.pixel(x, y);
            const double value = linearOfSample(p[c]);
            // Darker values are the ones to be replaced and say little about the true ratio, so
            // only 0.0004 to 0.0032 counts as evidence.
            if (value < 0.0004 || value > 0.0032)
                continue;
            const double ratio = value / linearOfSample(p[d]);
            // A donor of zero makes the ratio infinite; such pixels are left out of both the bins
            // and the total.
            if (!(ratio > 0.0) || !std::isfinite(ratio))
                continue;
            // Each stop covers about 341 bins: ratio 1 lands in bin 5461, ratio 0.5 in bin 5120.
            // The clamp below puts ratios outside the range into the end bins.
            double bin = std::trunc((std::log2(ratio) + 16.0) / 24.0 * 8192.0);
            bins[static_cast<std::size_t>(std::clamp(bin, 0.0, 8191.0))] += 1;
            ++total;
        }
    return logHistogramMedian(bins, total);
}

}  // namespace

ClipFindings clipEvidence(const LogHistograms& histograms, const AnalysisRaster& raster, const RasterArea& area,
                          bool isColorNegative)
{
    // The minimum of 1 avoids dividing by zero for an empty histogram.
    const double n = static_cast<double>(std::max<std::int64_t>(histograms.pixelCount, 1));
    const std::array<double, 3> fractions{histograms.red[0] / n, histograms.green[0] / n, histograms.blue[0] / n};

    ClipFindings findings;
    findings.evidence.redClipFraction = fractions[0];
    findings.evidence.greenClipFraction = fractions[1];
    findings.evidence.blueClipFraction = fractions[2];

    // Every channel crushed alike is the negative's own density, not a clipped channel.
    std::vector<QSColorChannel> clipped;
    // Fractions 0.02, 0.0001 and 0.0003 mark red as clipped; with 0.02, 0.01 and 0.001 the lowest
    // exceeds 0.0005, so nothing is marked.
    if (*std::min_element(fractions.begin(), fractions.end()) <= 0.0005)
        for (QSColorChannel channel : allCases<QSColorChannel>())
            if (fractions[static_cast<std::size_t>(channelIndex(channel))] > 0.005)
                clipped.push_back(channel);

    using Outcome = QSChannelClipEvidence::Outcome;
    if (clipped.empty()) {
        findings.evidence.outcome = Outcome::notClipped;
    } else if (clipped.size() > 1) {
        findings.evidence.outcome = Outcome::severalChannelsClipped;
    } else if (!isColorNegative) {
        findings.evidence.outcome = Outcome::notColorNegative;
    } else {
        const QSColorChannel channel = clipped.front();
        const QSColorChannel donor = channel == QSColorChannel::green ? QSColorChannel::red : QSColorChannel::green;
        if (std::optional<double> ratio = donorRatio(raster, area, channel, donor)) {
            findings.evidence.outcome = Outcome::reconstructed;
            // The values are matched to the struct's members by position, so reordering its fields
            // would silently mix up the numbers here.
            findings.reconstruction = ClippedChannelReconstruction{
                channel, donor, clippedChannelThreshold, *ratio, fractions[0], fractions[1], fractions[2]};
        } else {
            findings.evidence.outcome = Outcome::noRatioEvidence;
        }
    }
    return findings;
}

}  // namespace brisane
