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
    const int lastSegment = int(n) - 2;
    WorkingSpaceConversion space(curves.space);
    // t is within 0…n − 1 when converted: an int conversion, without the unsigned range check
    // per sample (callgrind, default 600 × 400 preview: 150 → 130 instructions per pixel).
    auto lookup = [data, scale, offset, last, lastSegment](float c, int channel) {
        float t = (c - offset) * scale;
        t = !(t >= 0) ? 0.0f : std::min(t, last);  // NaN takes the first sample
        int i = std::min(int(t), lastSegment);
        float f = t - float(i);
        const float* s = data->data() + 3 * i + channel;
        float a = s[0], b = s[3];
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
