/*
 * Builds one power table per call and puts the magnitude of each straight colour channel through
 * it, then restores the sign.
 */
#include "Brisane/engine/filters/GammaAdjust.h"

#include <cmath>
#include <memory>

#include "Brisane/engine/filters/FastPower.h"

#include "Brisane/engine/pipeline/PointStage.h"

namespace brisane {

RenderImage gammaAdjust(const RenderImage& input, double power)
{
    if (!std::isfinite(power) || power <= 0 || power == 1)
        return input;
    auto table = std::make_shared<const FastPower>(float(power));
    // Capturing the shared pointer by value keeps the table alive as long as the curve.
    auto curve = [table](float c) { return std::copysign((*table)(std::fabs(c)), c); };
    return mapStraightColor(input, [curve](Rgba s) { return Rgba{curve(s.r), curve(s.g), curve(s.b), s.a}; });
}

}  // namespace brisane
