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
    // Each channel's segments as pairs of their end samples, for the four-pixel lookup.
    const std::size_t segments = n - 1;
    auto pairs = std::make_shared<std::vector<float>>(3 * 2 * segments);
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t i = 0; i < segments; ++i) {
            (*pairs)[2 * (c * segments + i)] = (*data)[3 * i + c];
            (*pairs)[2 * (c * segments + i) + 1] = (*data)[3 * (i + 1) + c];
        }
    WorkingSpaceConversion space(curves.space);
    // Written over one pixel or four (PixelLanes.h): the placing on the curve for four values at
    // once, the two samples of each lane's segment read in one load. t is within 0…n − 1 when
    // converted: an int conversion, without the unsigned range check per sample.
    auto lookup = [samples = data->data(), segmentEnds = pairs->data(), segments, scale, offset, last,
                   lastSegment](auto c, int channel) {
        using T = decltype(c);
        using namespace lanes;
        T t = (c - splat<T>(offset)) * splat<T>(scale);
        t = select(t >= splat<T>(0), minOf(t, splat<T>(last)), splat<T>(0));  // NaN takes the first sample
        if constexpr (isLanes<T>) {
            LaneMask i = __builtin_convertvector(t, LaneMask);
            const LaneMask lastSegments = LaneMask{} + lastSegment;
            i = i > lastSegments ? lastSegments : i;
            const T f = t - __builtin_convertvector(i, T);
            const lanes::LanePairs ends = gatherPairs(segmentEnds + 2 * segments * std::size_t(channel), i[0], i[1], i[2], i[3]);
            const T a = ends.first, b = ends.second;
            return a + (b - a) * f;
        } else {
            const int i = std::min(int(t), lastSegment);
            const float f = t - float(i);
            const float* s = samples + 3 * i + channel;
            const float a = s[0], b = s[3];
            return a + (b - a) * f;
        }
    };
    return space.withFixedKind([&input, &lookup, &data, &pairs](auto fixed) {
        return mapStraightColorLanes(input, [fixed, lookup, data, pairs](auto p) {
            const auto v = fixed.fromWorking(p);
            return fixed.toWorking(decltype(v){lookup(v.r, 0), lookup(v.g, 1), lookup(v.b, 2), v.a});
        });
    });
}

}  // namespace brisane
