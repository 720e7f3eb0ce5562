#include "Brisane/engine/stages/PrintCurvesStage.h"

#include <cmath>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/stages/CurveTable.h"
#include "Brisane/engine/stages/StageFormulas.h"

namespace brisane {

// For x = i / 1023, exponent p and toe k: u = (x^p − k) / (1 − k), output = the clamped sRGB
// decoding of u. The neutral and lab profiles use p = the channel's gamma override (0.6 when
// absent) and k = 0.12; the technical profile p = 1 and k = 0, the plain decoding. The clamp
// makes the toe black and keeps a broken exponent (NaN) from reaching a table entry.
std::vector<float> printCurveSamples(const std::array<std::optional<double>, 3>& gammaOverrides,
                                     QSConversionProfile profile)
{
    const bool technical = profile == QSConversionProfile::technical;
    double exponent[3];
    for (int c = 0; c < 3; ++c)
        exponent[c] = technical ? 1.0 : gammaOverrides[std::size_t(c)].value_or(CoreImageConversionEngine::printGamma);
    const double toe = technical ? 0.0 : CoreImageConversionEngine::toe;
    return CurveTable::sampled([&](int c, double x) {
        return stageformula::clampedDecode((std::pow(x, exponent[c]) - toe) / (1 - toe));
    });
}

RenderImage applyPrintCurves(const RenderImage& image, std::optional<double> redGamma, std::optional<double> greenGamma,
                             std::optional<double> blueGamma, QSConversionProfile profile)
{
    auto samples = printCurveSamples({redGamma, greenGamma, blueGamma}, profile);
    return colorCurves(image, CurveTable::curves(std::move(samples), NamedColorSpace::linearDisplayP3));
}

}  // namespace brisane
