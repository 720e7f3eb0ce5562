#include "Brisane/engine/stages/PrintAndToneBandsStage.h"

#include <cmath>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/stages/CurveTable.h"
#include "Brisane/engine/stages/StageFormulas.h"

namespace brisane {

// v = clamp((D^p − 0.12) / 0.88, 0, 1), the print value; the bands move v directly (no
// encoding step: v already is an encoded print value) and the sum goes through the clamped
// decoding.
double printedToneBandValue(double density, double exponent, const ToneBandAmounts& amounts)
{
    constexpr double toe = CoreImageConversionEngine::toe;
    const double v = stageformula::clamp01((std::pow(density, exponent) - toe) / (1 - toe));
    return stageformula::clampedDecode(v + amounts.offset(v, 0.95, 0.25));
}

std::vector<float> printAndToneBandSamples(const DensityEndpoints& points, const ToneBandAmounts& amounts)
{
    const ToneBandAmounts a = amounts.sanitized();
    return CurveTable::sampled([&](int c, double x) {
        const double p = points.channels[std::size_t(c)].gammaOverride.value_or(CoreImageConversionEngine::printGamma);
        return printedToneBandValue(x, p, a);
    });
}

RenderImage applyPrintAndToneBands(const RenderImage& image, const DensityEndpoints& points,
                                   const ToneBandAmounts& amounts)
{
    auto samples = printAndToneBandSamples(points, amounts);
    return colorCurves(image, CurveTable::curves(std::move(samples), NamedColorSpace::linearDisplayP3));
}

}  // namespace brisane
