/*
 * Scales each pixel's distance from its luma by a factor that nears 1 as saturation grows.
 */
#include "Brisane/engine/filters/Vibrance.h"

#include <algorithm>
#include <cmath>

#include "Brisane/engine/pipeline/PointStage.h"

namespace brisane {

RenderImage vibrance(const RenderImage& input, double amount)
{
    if (!std::isfinite(amount) || amount == 0)
        return input;
    const float a = float(amount);
    return mapStraightColor(input, [a](Rgba p) {
        float y = luma(p.r, p.g, p.b);
        float hi = std::max({p.r, p.g, p.b});
        float lo = std::min({p.r, p.g, p.b});
        // A negative channel can push the ratio above 1, hence the clamp. (0.8, 0.4, 0.4) gives s
        // = 0.5, and amount 1 then gives k = 1.5.
        float s = hi > 0 ? std::clamp((hi - lo) / hi, 0.0f, 1.0f) : 0.0f;
        float k = std::max(1 + a * (1 - s), 0.0f);
        return Rgba{y + (p.r - y) * k, y + (p.g - y) * k, y + (p.b - y) * k, p.a};
    });
}

}  // namespace brisane
