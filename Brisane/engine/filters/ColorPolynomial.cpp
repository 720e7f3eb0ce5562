/*
 * Applies a separate cubic to each straight component, alpha included, in one point stage.
 */
#include "Brisane/engine/filters/ColorPolynomial.h"

#include "Brisane/engine/pipeline/PointStage.h"

namespace brisane {

RenderImage colorPolynomial(const RenderImage& input, const ColorPolynomial& k)
{
    // Horner's form: the default (0, 1, 0, 0) gives 0 + x · 1 = x.
    auto poly = [](const std::array<float, 4>& c, float x) { return c[0] + x * (c[1] + x * (c[2] + x * c[3])); };
    return mapStraightColor(input, [k, poly](Rgba s) {
        return Rgba{poly(k.red, s.r), poly(k.green, s.g), poly(k.blue, s.b), poly(k.alpha, s.a)};
    });
}

}  // namespace brisane
