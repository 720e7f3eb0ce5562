/*
 * Runs the luminance curve and then the RGB curves over an image, with both tables sampled from
 * the same settings.
 */
#include "Brisane/engine/stages/ToneCurve.h"

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/filters/ColorCurves.h"
#include "Brisane/engine/filters/LuminanceCurve.h"
#include "Brisane/model/ToneCurveEvaluator.h"
#include "Brisane/model/ToneCurveSettings.h"

namespace brisane {

namespace {

constexpr int tableSamples = 1024;

}  // namespace

RenderImage applyLuminanceCurve(const RenderImage& image, const ToneCurveSettings& settings)
{
    std::vector<float> lut = ToneCurveEvaluator::luminanceEncodedLUT(settings, tableSamples);
    // Fewer than two samples make no curve, so the input goes back and no engagement is recorded.
    if (lut.size() < 2)
        return image;
    RenderImage curved = luminanceCurve(image, std::move(lut)).cropped(image.extent());
    // Recorded only after the stage has been built, so a throw above leaves the count alone.
    CoreImageConversionEngine::recordLuminanceStageEngagement();
    return curved;
}

RenderImage applyToneCurve(const RenderImage& image, const ToneCurveSettings& settings)
{
    RenderImage result = image;
    // The identity test is made here; applyLuminanceCurve has none of its own. The RGB stage below
    // works on this result, so the order matters.
    if (!settings.luminanceCurveIsIdentity())
        result = applyLuminanceCurve(result, settings);
    if (!settings.rgbCurveIsIdentity())
        result = colorCurves(result, ColorCurves{ToneCurveEvaluator::linearRGBLUT(settings, tableSamples), 0.0f, 1.0f,
                                                 NamedColorSpace::linearSRGB});
    return result;
}

}  // namespace brisane
