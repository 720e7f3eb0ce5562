#include "Brisane/engine/filters/ColorCube.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "Brisane/engine/filters/WorkingSpaceConversion.h"
#include "Brisane/engine/pipeline/LanePointStage.h"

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
    // Written over one pixel or four (PixelLanes.h): the cells and the weights of four pixels
    // at once, the corners then read and summed pixel by pixel, with the same bits either way.
    return space.withFixedKind([&input, &data, n, last](auto fixed) {
    return mapStraightColorLanes(input, [fixed, data, n, last](auto p) {
        using T = decltype(p.r);
        using namespace lanes;
        const Colour<T> v = fixed.fromWorking(p);
        const int lastCell = n - 2;
        // t = clamp(c, 0, 1) · (n − 1), NaN at 0; its whole part (at most n − 2) and fraction.
        auto locate = [last, lastCell](T c, auto& i, T& f) {
            const T t = select(c >= splat<T>(0), minOf(c, splat<T>(1)) * splat<T>(last), splat<T>(0));
            if constexpr (isLanes<T>) {
                i = __builtin_convertvector(t, LaneMask);
                const LaneMask cells = LaneMask{} + lastCell;
                i = i > cells ? cells : i;
                f = t - __builtin_convertvector(i, T);
            } else {
                i = std::min(int(t), lastCell);
                f = t - float(i);
            }
        };
        std::conditional_t<isLanes<T>, LaneMask, int> ir, ig, ib;
        T fr, fg, fb;
        locate(v.r, ir, fr);
        locate(v.g, ig, fg);
        locate(v.b, ib, fb);
        // The eight surrounding entries, corner (dr, dg, db), each weighted by the product of
        // its three fractions in the order red, green, blue and added in the order of the
        // corner number dr + 2 dg + 4 db, one entry (four floats) at a time and written out:
        // the sums of the per-channel loops, at a fraction of the instructions (callgrind, a
        // 33³ linear cube on 600 × 400 pixels: 342 → 95 per pixel).
        const std::array<T, 8> weights = trilinearWeights(fr, fg, fb);
        const float* d = data->data();
        const std::size_t row = 4 * std::size_t(n), plane = row * std::size_t(n);
        const std::size_t offsets[8] = {0, 4, row, row + 4, plane, plane + 4, plane + row, plane + row + 4};
        auto sum = [&](int ir1, int ig1, int ib1, auto weight) {
            const float* e = d + 4 * ((std::size_t(ib1) * n + std::size_t(ig1)) * n + std::size_t(ir1));
            Entry acc = weight(0) * loadEntry(e);
            for (int k = 1; k < 8; ++k)
                acc += weight(k) * loadEntry(e + offsets[k]);
            return acc;
        };
        if constexpr (isLanes<T>) {
            Entry acc[4];
            for (int lane = 0; lane < 4; ++lane)
                acc[lane] = sum(ir[lane], ig[lane], ib[lane], [&](int k) { return weights[k][lane]; });
            const Colour<T> out = fixed.toWorking(Colour<T>{T{acc[0][0], acc[1][0], acc[2][0], acc[3][0]},
                                                            T{acc[0][1], acc[1][1], acc[2][1], acc[3][1]},
                                                            T{acc[0][2], acc[1][2], acc[2][2], acc[3][2]}, v.a});
            return Colour<T>{out.r, out.g, out.b, v.a * T{acc[0][3], acc[1][3], acc[2][3], acc[3][3]}};
        } else {
            const Entry acc = sum(ir, ig, ib, [&](int k) { return weights[k]; });
            const Colour<T> out = fixed.toWorking(Colour<T>{acc[0], acc[1], acc[2], v.a});
            return Colour<T>{out.r, out.g, out.b, v.a * acc[3]};
        }
    });
    });
}

void forEachCubePlane(int dimension, const std::function<void(int)>& plane)
{
    tbb::this_task_arena::isolate([&] { tbb::parallel_for(0, std::max(dimension, 0), [&](int bi) { plane(bi); }); });
}

}  // namespace brisane
