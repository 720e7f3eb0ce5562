#include "Brisane/engine/filters/ColorMatrix.h"

#include "Brisane/engine/pipeline/PointStage.h"

namespace brisane {

Rgba applyColorMatrix(const ColorMatrix& m, Rgba s)
{
    auto dot = [&s](const std::array<float, 4>& row) { return row[0] * s.r + row[1] * s.g + row[2] * s.b + row[3] * s.a; };
    return {dot(m.red) + m.bias[0], dot(m.green) + m.bias[1], dot(m.blue) + m.bias[2], dot(m.alpha) + m.bias[3]};
}

RenderImage colorMatrix(const RenderImage& input, const ColorMatrix& matrix)
{
    return mapStraightColor(input, [matrix](Rgba s) { return applyColorMatrix(matrix, s); });
}

}  // namespace brisane
