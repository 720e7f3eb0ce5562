#include "Brisane/engine/filters/ColorCube.h"

#include <algorithm>

#include "Brisane/engine/filters/WorkingSpaceConversion.h"
#include "Brisane/engine/pipeline/PointStage.h"

namespace brisane {

RenderImage colorCube(const RenderImage& input, const ColorCube& cube)
{
    const int n = cube.dimension;
    if (n < 2 || !cube.entries || cube.entries->size() != std::size_t(n) * n * n * 4)
        return input;
    WorkingSpaceConversion space(cube.space);
    auto data = cube.entries;
    const float last = float(n - 1);
    return space.withFixedKind([&input, &data, n, last](auto fixed) {
    return mapStraightColor(input, [fixed, data, n, last](Rgba p) {
        Rgba v = fixed.fromWorking(p);
        auto locate = [last](float c, int& i, float& f) {
            float t = !(c >= 0) ? 0.0f : std::min(c, 1.0f) * last;
            i = std::min(int(t), int(last) - 1);
            f = t - float(i);
        };
        int ir, ig, ib;
        float fr, fg, fb;
        locate(v.r, ir, fr);
        locate(v.g, ig, fg);
        locate(v.b, ib, fb);
        const float* d = data->data();
        float out[4] = {0, 0, 0, 0};
        for (int corner = 0; corner < 8; ++corner) {
            int dr = corner & 1, dg = (corner >> 1) & 1, db = (corner >> 2) & 1;
            float w = (dr ? fr : 1 - fr) * (dg ? fg : 1 - fg) * (db ? fb : 1 - fb);
            const float* e = d + 4 * ((std::size_t(ib + db) * n + std::size_t(ig + dg)) * n + std::size_t(ir + dr));
            for (int c = 0; c < 4; ++c)
                out[c] += w * e[c];
        }
        Rgba result = fixed.toWorking(Rgba{out[0], out[1], out[2], v.a});
        result.a = v.a * out[3];
        return result;
    });
    });
}

}  // namespace brisane
