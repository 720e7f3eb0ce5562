#include "Brisane/engine/filters/SRGBToneCurves.h"

#include "Brisane/engine/filters/TransferCurves.h"
#include "Brisane/engine/pipeline/PointStage.h"

namespace brisane {

RenderImage linearToSRGBToneCurve(const RenderImage& input)
{
    return mapStraightColor(input, [](Rgba s) {
        return Rgba{transfer::srgbEncode(s.r), transfer::srgbEncode(s.g), transfer::srgbEncode(s.b), s.a};
    });
}

RenderImage sRGBToneCurveToLinear(const RenderImage& input)
{
    return mapStraightColor(input, [](Rgba s) {
        return Rgba{transfer::srgbDecode(s.r), transfer::srgbDecode(s.g), transfer::srgbDecode(s.b), s.a};
    });
}

}  // namespace brisane
