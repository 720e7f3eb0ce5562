#include "Brisane/engine/filters/ColorMatrix.h"

#include "Brisane/engine/pipeline/LanePointStage.h"

namespace brisane {

namespace {

// Inlined into the stage's kernel: as an out-of-line call per pixel the matrix cost 90
// instructions per pixel instead of 66 (callgrind, bench/EnginePipelineBench's chain at 600 × 400).
[[gnu::always_inline]] inline Rgba apply(const ColorMatrix& m, Rgba s)
{
    auto dot = [&s](const std::array<float, 4>& row) { return row[0] * s.r + row[1] * s.g + row[2] * s.b + row[3] * s.a; };
    return {dot(m.red) + m.bias[0], dot(m.green) + m.bias[1], dot(m.blue) + m.bias[2], dot(m.alpha) + m.bias[3]};
}

}  // namespace

Rgba applyColorMatrix(const ColorMatrix& m, Rgba s)
{
    return apply(m, s);
}

// Over one pixel or four (LanePointStage.h), with the same operations in the same order as
// `apply`. The grey matrix of a black-and-white negative runs on every pixel of its preview: on
// one thread a 24-megapixel preview took 460 ms with the matrix pixel by pixel, 420 ms with it
// four pixels at a time.
RenderImage colorMatrix(const RenderImage& input, const ColorMatrix& matrix)
{
    return mapStraightColorLanes(input, [matrix](auto s) {
        using T = decltype(s.r);
        using lanes::splat;
        auto dot = [&s](const std::array<float, 4>& row) {
            return splat<T>(row[0]) * s.r + splat<T>(row[1]) * s.g + splat<T>(row[2]) * s.b + splat<T>(row[3]) * s.a;
        };
        return lanes::Colour<T>{dot(matrix.red) + splat<T>(matrix.bias[0]), dot(matrix.green) + splat<T>(matrix.bias[1]),
                                dot(matrix.blue) + splat<T>(matrix.bias[2]), dot(matrix.alpha) + splat<T>(matrix.bias[3])};
    });
}

}  // namespace brisane
