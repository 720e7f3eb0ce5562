#include "Brisane/engine/filters/ColorMatrix.h"

#include "Brisane/engine/pipeline/PointStage.h"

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

RenderImage colorMatrix(const RenderImage& input, const ColorMatrix& matrix)
{
    return mapStraightColor(input, [matrix](Rgba s) { return apply(matrix, s); });
}

}  // namespace brisane
