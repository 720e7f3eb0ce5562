#include "Brisane/engine/stages/DensityPrintAndToneBandsStage.h"

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/stages/CurveTable.h"
#include "Brisane/engine/stages/DensityCurvesStage.h"
#include "Brisane/engine/stages/PrintAndToneBandsStage.h"

namespace brisane {

// Transmittance x (at least 0.00001) → normalised density D of the channel's points, clamped
// to 0…1 → print value, tone bands and decoding as in the print-and-tone-bands curve.
std::vector<float> densityPrintAndToneBandSamples(const DensityEndpoints& points, const ToneBandAmounts& amounts)
{
    const ToneBandAmounts a = amounts.sanitized();
    return CurveTable::sampled([&](int c, double x) {
        const auto& channel = points.channels[std::size_t(c)];
        const double density = normalizedDensity(x, channel.tWhite, channel.tBase);
        return printedToneBandValue(density, channel.gammaOverride.value_or(CoreImageConversionEngine::printGamma), a);
    });
}

RenderImage applyDensityPrintAndToneBands(const RenderImage& image, const DensityEndpoints& points,
                                          const ToneBandAmounts& amounts)
{
    auto samples = densityPrintAndToneBandSamples(points, amounts);
    return colorCurves(image, CurveTable::curves(std::move(samples), NamedColorSpace::linearDisplayP3));
}

}  // namespace brisane
