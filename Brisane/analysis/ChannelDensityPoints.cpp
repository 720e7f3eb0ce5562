/*
 * Turns a channel's log histogram into a densest and a clearest transmittance (tWhite and tBase),
 * then shifts tBase toward a measured film-base sample. channelPoints comes first, since both
 * anchoring functions work on its results: one takes a single luminance channel, the other red,
 * green and blue together. Anchoring changes only tBase; tWhite passes through and serves as the
 * floor tBase must keep clear of. A sample darker than 0.3 of the histogram's base luminance is
 * refused with an exception before anything is moved.
 */
#include "Brisane/analysis/ChannelDensityPoints.h"

#include <algorithm>
#include <cmath>

#include "Brisane/analysis/AnalysisPixels.h"
#include "Brisane/analysis/QSFilmBaseSampleError.h"
#include "Brisane/engine/EngineNumerics.h"

namespace brisane {

namespace {

// The 4096 bins span four decades evenly in log10: bin 4095 gives 1.0 and bin 0 gives 0.0001.
double transmittanceOfBin(int bin)
{
    return std::pow(10.0, -4.0 * (1.0 - bin / 4095.0));
}

}  // namespace

NegativeAutoAnalysis::ChannelPoints channelPoints(const std::vector<std::int64_t>& histogram, std::int64_t pixelCount)
{
    // Both ranks are truncated: 1001 pixels give lo = 5 and hi = 995. Below 200 pixels lo is 0, so
    // bin 0 is taken for tWhite even when it is empty.
    const auto lo = static_cast<std::int64_t>(std::trunc(0.005 * static_cast<double>(pixelCount)));
    const auto hi = static_cast<std::int64_t>(std::trunc(0.995 * static_cast<double>(pixelCount)));
    int e = -1;
    int f = -1;
    std::int64_t running = 0;
    for (int bin = 0; bin < static_cast<int>(histogram.size()) && f < 0; ++bin) {
        running += histogram[static_cast<std::size_t>(bin)];
        if (e < 0 && running >= lo)
            e = bin;
        if (running >= hi)
            f = bin;
    }
    if (e < 0)
        e = 4095;
    if (f < 0)
        f = 4095;
    NegativeAutoAnalysis::ChannelPoints points;
    points.tWhite = std::max(transmittanceOfBin(e), 0.0001);
    // The 1.2 factor keeps the range open when both ranks fall in one bin.
    points.tBase = std::max(transmittanceOfBin(f), 1.2 * points.tWhite);
    return points;
}

NegativeAutoAnalysis::ChannelPoints anchoredLuminancePoints(const FilmBaseSample& sample,
                                                            const NegativeAutoAnalysis::ChannelPoints& points)
{
    const double ys = luminanceOf(sample.red, sample.green, sample.blue);
    if (0.3 * points.tBase > ys)
        throw QSFilmBaseSampleError(QSFilmBaseSampleError::Case::tooDense);
    // The shift is limited in stops: tBase 0.4 with sample luminance 0.6 gives log2(1.5) = 0.585,
    // cut to 0.35, so tBase becomes about 0.51.
    const double k = std::clamp(std::log2(ys / std::max(points.tBase, 1e-8)), -0.35, 0.35);
    NegativeAutoAnalysis::ChannelPoints anchored = points;
    anchored.tBase = std::min(std::max(points.tBase * std::exp2(k), 1.2 * points.tWhite), 0.999999);
    return anchored;
}

std::array<NegativeAutoAnalysis::ChannelPoints, 3> anchoredColorChannelPoints(
    const FilmBaseSample& sample, const NegativeAutoAnalysis::ChannelPoints& red,
    const NegativeAutoAnalysis::ChannelPoints& green, const NegativeAutoAnalysis::ChannelPoints& blue)
{
    const std::array<const NegativeAutoAnalysis::ChannelPoints*, 3> channels{&red, &green, &blue};
    const std::vector<double> base{red.tBase, green.tBase, blue.tBase};
    const double yb = luminanceOf(base[0], base[1], base[2]);
    const double ys = luminanceOf(sample.red, sample.green, sample.blue);
    if (0.3 * yb > ys)
        throw QSFilmBaseSampleError(QSFilmBaseSampleError::Case::tooDense);

    // The sample scaled to the luminance of the histogram's base: only its colour is used.
    const double scale = yb / std::max(ys, 1e-8);
    const std::vector<double> target{scale * sample.red, scale * sample.green, scale * sample.blue};
    const std::vector<double> offsets = log2Ratios(target, base);
    const double spread = *std::max_element(offsets.begin(), offsets.end()) -
                          *std::min_element(offsets.begin(), offsets.end());
    // One common factor shrinks all three offsets, so the direction of the colour shift survives:
    // a spread of 0.7 gives strength 0.5.
    const double strength = spread > 0.35 ? 0.35 / spread : 1.0;

    // When all three ranges are collapsed, each tBase already sits on its floor, and a colour
    // shift at constant luminance has to lower some channel. The floor is then lifted to 0, or
    // hardly any shift could pass.
    bool collapsed = true;
    for (const auto* points : channels)
        collapsed = collapsed && points->tBase <= collapsedRangeFactor * points->tWhite;
    std::array<double, 3> floor{};
    for (std::size_t c = 0; c < 3; ++c)
        floor[c] = collapsed ? 0.0 : 1.2 * channels[c]->tWhite;

    // Each failed attempt halves the strength, down to 1/4096 of the first, so the strongest
    // usable shift in this series wins.
    for (int k = 0; k <= 12; ++k) {
        std::vector<double> x = scaledByExp2(base, offsets, strength * std::exp2(-k));
        const double yx = std::max(luminanceOf(x[0], x[1], x[2]), 1e-8);
        bool usable = true;
        for (std::size_t c = 0; c < 3; ++c) {
            // Rescaling restores the luminance yb, and it can push a channel to 1.0 or down to its
            // floor, so the limits are tested after it.
            x[c] = x[c] * yb / yx;
            usable = usable && std::isfinite(x[c]) && x[c] < 1.0 && x[c] > floor[c];
        }
        if (usable) {
            std::array<NegativeAutoAnalysis::ChannelPoints, 3> anchored{red, green, blue};
            for (std::size_t c = 0; c < 3; ++c)
                anchored[c].tBase = x[c];
            return anchored;
        }
    }
    throw QSFilmBaseSampleError(QSFilmBaseSampleError::Case::invalidStoredSample);
}

}  // namespace brisane
