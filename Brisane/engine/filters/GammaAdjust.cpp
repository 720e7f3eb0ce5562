#include "Brisane/engine/filters/GammaAdjust.h"

#include <cmath>

#include "Brisane/engine/pipeline/PointStage.h"

namespace brisane {

RenderImage gammaAdjust(const RenderImage& input, double power)
{
    if (!std::isfinite(power) || power <= 0 || power == 1)
        return input;
    const float p = float(power);
    auto curve = [p](float c) { return std::copysign(std::pow(std::fabs(c), p), c); };
    return mapStraightColor(input, [curve](Rgba s) { return Rgba{curve(s.r), curve(s.g), curve(s.b), s.a}; });
}

}  // namespace brisane
