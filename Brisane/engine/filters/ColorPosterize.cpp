/*
 * Rounds each straight colour channel to an even step in one point stage.
 */
#include "Brisane/engine/filters/ColorPosterize.h"

#include <algorithm>
#include <cmath>

#include "Brisane/engine/pipeline/PointStage.h"

namespace brisane {

RenderImage colorPosterize(const RenderImage& input, int levels)
{
    const float steps = float(std::max(levels, 2) - 1);
    auto level = [steps](float c) {
        // The negated test also catches NaN. With 4 levels, 0.5 becomes floor(1.5 + 0.5) / 3 =
        // 2/3.
        float v = !(c >= 0) ? 0.0f : std::min(c, 1.0f);
        return std::floor(v * steps + 0.5f) / steps;
    };
    return mapStraightColor(input, [level](Rgba s) { return Rgba{level(s.r), level(s.g), level(s.b), s.a}; });
}

}  // namespace brisane
