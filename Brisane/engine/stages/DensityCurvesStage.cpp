#include "Brisane/engine/stages/DensityCurvesStage.h"

#include <algorithm>
#include <cmath>

#include "Brisane/engine/stages/CurveTable.h"
#include "Brisane/engine/stages/StageFormulas.h"

namespace brisane {

// Density of transmittance t: log10(tBase / t) over the channel's base-to-white density range.
// The floors keep degenerate analyses drawable: tWhite and t at 0.00001 avoid log10 of 0, and a
// range of at least 0.05 keeps a nearly flat channel from multiplying noise into full swings.
double normalizedDensity(double t, double tWhite, double tBase)
{
    double range = std::log10(tBase / std::max(tWhite, 0.00001));
    if (!(range >= 0.05))
        range = 0.05;
    return stageformula::clamp01(std::log10(tBase / std::max(t, 0.00001)) / range);
}

std::vector<float> densityCurveSamples(const DensityEndpoints& points)
{
    return CurveTable::sampled([&](int c, double x) {
        const auto& channel = points.channels[std::size_t(c)];
        return normalizedDensity(x, channel.tWhite, channel.tBase);
    });
}

RenderImage applyDensityCurves(const RenderImage& image, const DensityEndpoints& points)
{
    return colorCurves(image, CurveTable::curves(densityCurveSamples(points), NamedColorSpace::linearDisplayP3));
}

RenderImage applyDensityCurves(const RenderImage& image, double redWhite, double redBase, double greenWhite,
                               double greenBase, double blueWhite, double blueBase)
{
    DensityEndpoints points{{DensityEndpoints::Channel{redWhite, redBase, {}},
                             DensityEndpoints::Channel{greenWhite, greenBase, {}},
                             DensityEndpoints::Channel{blueWhite, blueBase, {}}}};
    return applyDensityCurves(image, points);
}

}  // namespace brisane
