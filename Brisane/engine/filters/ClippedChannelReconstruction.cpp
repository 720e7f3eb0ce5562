/*
 * Rebuilds a clipped channel pixel by pixel from a scaled donor channel, fading back to the
 * measured value as it nears twice the threshold.
 */
#include "Brisane/engine/filters/ClippedChannelReconstruction.h"

#include "Brisane/engine/pipeline/PointStage.h"

namespace brisane {

RenderImage clippedChannelReconstruction(const RenderImage& input, const std::array<float, 4>& c,
                                         const std::array<float, 4>& d, float threshold, float ratio)
{
    return mapPixels(input, [c, d, threshold, ratio](Rgba p) {
        float value = p.r * c[0] + p.g * c[1] + p.b * c[2];
        float upper = 2 * threshold;
        if (value >= upper)
            return p;
        float estimate = (p.r * d[0] + p.g * d[1] + p.b * d[2]) * ratio;
        float rebuilt = estimate;
        if (value > threshold) {
            // Reached only for threshold < value < 2 · threshold, so the divisor is positive. With
            // threshold 0.5 and value 0.75, s = 0.5 and weight = 0.5, an even mix.
            float s = (upper - value) / threshold;
            float weight = s * s * (3 - 2 * s);
            rebuilt = weight * estimate + (1 - weight) * value;
        }
        float delta = rebuilt - value;
        return Rgba{p.r + c[0] * delta, p.g + c[1] * delta, p.b + c[2] * delta, p.a};
    });
}

}  // namespace brisane
