#include "Brisane/engine/stages/ToneBandsStage.h"

#include "Brisane/engine/stages/CurveTable.h"
#include "Brisane/engine/stages/StageFormulas.h"

namespace brisane {

// x = i / 1023 is sRGB-encoded to e; the bands add their offset (at most ±0.12 at a band's
// centre) and e + offset goes back through the clamped decoding, so the curve stays in 0…1.
std::vector<float> toneBandSamples(const ToneBandAmounts& amounts, double highlightsCentre, double highlightsHalfWidth)
{
    const ToneBandAmounts a = amounts.sanitized();
    return CurveTable::sampled([&](int, double x) {
        const double e = stageformula::srgbEncode(x);
        return stageformula::clampedDecode(e + a.offset(e, highlightsCentre, highlightsHalfWidth));
    });
}

RenderImage applyToneBands(const RenderImage& image, const ToneBandAmounts& amounts, ToneBandSpace space,
                           double highlightsCentre, double highlightsHalfWidth)
{
    if (amounts.isNeutral())
        return image;
    auto named = space == ToneBandSpace::linearDisplayP3 ? NamedColorSpace::linearDisplayP3 : NamedColorSpace::linearSRGB;
    return colorCurves(image, CurveTable::curves(toneBandSamples(amounts, highlightsCentre, highlightsHalfWidth), named));
}

}  // namespace brisane
