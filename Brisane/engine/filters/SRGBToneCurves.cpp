/*
 * Runs the sRGB curve, or its inverse, over an image as a point stage, with one shared power table
 * serving all three colour channels.
 */
#include "Brisane/engine/filters/SRGBToneCurves.h"

#include "Brisane/engine/filters/TransferCurves.h"
#include "Brisane/engine/pipeline/PointStage.h"

namespace brisane {

RenderImage linearToSRGBToneCurve(const RenderImage& input)
{
    // The table is a function-local static, so the captured pointer stays valid however late the
    // kernel runs.
    const FastPower* power = &transfer::detail::encodePower();
    return mapStraightColor(input, [power](Rgba s) {
        return Rgba{transfer::srgbEncode(s.r, *power), transfer::srgbEncode(s.g, *power), transfer::srgbEncode(s.b, *power), s.a};
    });
}

RenderImage sRGBToneCurveToLinear(const RenderImage& input)
{
    const FastPower* power = &transfer::detail::decodePower();
    return mapStraightColor(input, [power](Rgba s) {
        return Rgba{transfer::srgbDecode(s.r, *power), transfer::srgbDecode(s.g, *power), transfer::srgbDecode(s.b, *power), s.a};
    });
}

}  // namespace brisane
