#include "Brisane/engine/filters/ColorCurves.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "Brisane/engine/filters/WorkingSpaceConversion.h"
#include "Brisane/engine/pipeline/PointStage.h"

namespace brisane {

RenderImage colorCurves(const RenderImage& input, ColorCurves curves)
{
    const std::size_t n = curves.samples.size() / 3;
    const float span = curves.domainMax - curves.domainMin;
    if (n < 2 || !(span != 0) || !std::isfinite(span))
        return input;
    auto data = std::make_shared<const std::vector<float>>(std::move(curves.samples));
    const float scale = float(n - 1) / span, offset = curves.domainMin;
    const float last = float(n - 1);
    WorkingSpaceConversion space(curves.space);
    auto lookup = [data, scale, offset, last](float c, int channel) {
        float t = (c - offset) * scale;
        t = !(t >= 0) ? 0.0f : std::min(t, last);  // NaN takes the first sample
        std::size_t i = std::min(std::size_t(t), std::size_t(last) - 1);
        float f = t - float(i);
        const float* s = data->data();
        float a = s[3 * i + std::size_t(channel)], b = s[3 * (i + 1) + std::size_t(channel)];
        return a + (b - a) * f;
    };
    return space.withFixedKind([&input, &lookup](auto fixed) {
        return mapStraightColor(input, [fixed, lookup](Rgba p) {
            Rgba v = fixed.fromWorking(p);
            return fixed.toWorking(Rgba{lookup(v.r, 0), lookup(v.g, 1), lookup(v.b, 2), v.a});
        });
    });
}

}  // namespace brisane
