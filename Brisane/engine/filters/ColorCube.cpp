#include "Brisane/engine/filters/ColorCube.h"

#include <algorithm>
#include <cstring>

#include "Brisane/engine/filters/WorkingSpaceConversion.h"
#include "Brisane/engine/pipeline/PointStage.h"

namespace brisane {

namespace {

// One cube entry (red, green, blue, alpha) as one 16-byte vector.
typedef float Entry __attribute__((vector_size(16)));

inline Entry loadEntry(const float* p)
{
    Entry e;
    std::memcpy(&e, p, sizeof e);
    return e;
}

}  // namespace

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
        // The eight surrounding entries, corner (dr, dg, db), each weighted by the product of
        // its three fractions in the order red, green, blue and added in the order of the
        // corner number dr + 2 dg + 4 db, one entry (four floats) at a time and written out:
        // the sums of the per-channel loops, at a fraction of the instructions (callgrind, a
        // 33³ linear cube on 600 × 400 pixels: 342 → 95 per pixel).
        const float* d = data->data();
        const std::size_t row = 4 * std::size_t(n), plane = row * std::size_t(n);
        const float* e = d + 4 * ((std::size_t(ib) * n + std::size_t(ig)) * n + std::size_t(ir));
        const float r0 = 1 - fr, g0 = 1 - fg, b0 = 1 - fb;
        auto term = [](float w, const float* entry) { return Entry{w, w, w, w} * loadEntry(entry); };
        Entry acc = term(r0 * g0 * b0, e);
        acc += term(fr * g0 * b0, e + 4);
        acc += term(r0 * fg * b0, e + row);
        acc += term(fr * fg * b0, e + row + 4);
        acc += term(r0 * g0 * fb, e + plane);
        acc += term(fr * g0 * fb, e + plane + 4);
        acc += term(r0 * fg * fb, e + plane + row);
        acc += term(fr * fg * fb, e + plane + row + 4);
        Rgba result = fixed.toWorking(Rgba{acc[0], acc[1], acc[2], v.a});
        result.a = v.a * acc[3];
        return result;
    });
    });
}

}  // namespace brisane
