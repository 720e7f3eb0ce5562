/*
 * Turns ev into a single gain per call, so a pixel costs three multiplications; an ev of 0 returns
 * the input itself.
 */
#include "Brisane/engine/filters/ExposureAdjust.h"

#include <cmath>

#include "Brisane/engine/pipeline/PointStage.h"

namespace brisane {

RenderImage exposureAdjust(const RenderImage& input, double ev)
{
    if (!std::isfinite(ev) || ev == 0)
        return input;
    const float gain = float(std::exp2(ev));
    return mapPixels(input, [gain](Rgba p) { return Rgba{p.r * gain, p.g * gain, p.b * gain, p.a}; });
}

}  // namespace brisane
