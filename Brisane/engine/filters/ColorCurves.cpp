#include "Brisane/engine/filters/ColorCurves.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "Brisane/engine/filters/WorkingSpaceConversion.h"
#include "Brisane/engine/pipeline/LanePointStage.h"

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
    // Written over one pixel or four (PixelLanes.h): the placing on the curve for four values at
    // once, the samples read lane by lane. t is within 0…n − 1 when converted: an int conversion,
    // without the unsigned range check per sample.
    auto lookup = [samples = data->data(), scale, offset, last, lastSegment](auto c, int channel) {
        using T = decltype(c);
        using namespace lanes;
        T t = (c - splat<T>(offset)) * splat<T>(scale);
        t = select(t >= splat<T>(0), minOf(t, splat<T>(last)), splat<T>(0));  // NaN takes the first sample
        if constexpr (isLanes<T>) {
            LaneMask i = __builtin_convertvector(t, LaneMask);
            const LaneMask lastSegments = LaneMask{} + lastSegment;
            i = i > lastSegments ? lastSegments : i;
            const T f = t - __builtin_convertvector(i, T);
            const float* s0 = samples + 3 * i[0] + channel;
            const float* s1 = samples + 3 * i[1] + channel;
            const float* s2 = samples + 3 * i[2] + channel;
            const float* s3 = samples + 3 * i[3] + channel;
            const T a = {s0[0], s1[0], s2[0], s3[0]};
            const T b = {s0[3], s1[3], s2[3], s3[3]};
            return a + (b - a) * f;
        } else {
            const int i = std::min(int(t), lastSegment);
            const float f = t - float(i);
            const float* s = samples + 3 * i + channel;
            const float a = s[0], b = s[3];
            return a + (b - a) * f;
        }
    };
    return space.withFixedKind([&input, &lookup, &data](auto fixed) {
        return mapStraightColorLanes(input, [fixed, lookup, data](auto p) {
            const auto v = fixed.fromWorking(p);
            return fixed.toWorking(decltype(v){lookup(v.r, 0), lookup(v.g, 1), lookup(v.b, 2), v.a});
        });
    });
}

}  // namespace brisane
