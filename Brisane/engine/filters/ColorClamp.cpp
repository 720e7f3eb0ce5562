/*
 * Limits each straight component, alpha included, to a range of its own in a single point stage.
 */
#include "Brisane/engine/filters/ColorClamp.h"

#include <algorithm>

#include "Brisane/engine/pipeline/PointStage.h"

namespace brisane {

RenderImage colorClamp(const RenderImage& input, const std::array<float, 4>& lo, const std::array<float, 4>& hi)
{
    // !(c >= lo) also catches NaN.
    auto clamp = [](float c, float low, float high) { return !(c >= low) ? low : std::min(c, high); };
    // With bounds 0 and 1, −0.2 and NaN give 0, and 1.5 gives 1.
    return mapStraightColor(input, [lo, hi, clamp](Rgba s) {
        return Rgba{clamp(s.r, lo[0], hi[0]), clamp(s.g, lo[1], hi[1]), clamp(s.b, lo[2], hi[2]), clamp(s.a, lo[3], hi[3])};
    });
}

}  // namespace brisane
