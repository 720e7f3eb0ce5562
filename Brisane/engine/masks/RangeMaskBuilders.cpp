/*
 * Supplies the first-version colour membership, the route from an encoded range definition to its
 * mask, and the edge feather that softens a finished mask and shifts its edge. The first two serve
 * the lattice path: one is evaluated at lattice points, the other finds or builds the lattice and
 * applies it. The feather works on pixels and does not touch the memo.
 */
#include "Brisane/engine/masks/RangeMaskBuilders.h"

#include <algorithm>
#include <cmath>

#include "Brisane/engine/EngineNumerics.h"
#include "Brisane/engine/filters/ColorClamp.h"
#include "Brisane/engine/filters/ColorPolynomial.h"
#include "Brisane/engine/filters/GaussianBlur.h"
#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskRangeSemantics.h"

namespace brisane {

double colorRangeMembership(const std::vector<MaskColorSample>& samples, const MaskComponent& component, double r,
                            double g, double b)
{
    const auto [lightness, a, bStar] = labFromLinearRGB(r, g, b);
    return MaskRangeSemantics::colorMembership(lightness, a, bStar, samples, component.colorTolerance,
                                               component.colorFeather);
}

RenderImage rangeMaskCubeImage(const RenderImage& image, RangeCubeKey::Membership kind, std::vector<std::uint64_t> words,
                               const RangeMembership& membership, RangeCubeMemo& memo, const PixelRect& rect)
{
    // Has to equal the dimension latticePlan gives encoded kinds, so that both form the same key.
    constexpr int dimension = 49;
    const RangeCubeKey key{kind, true, dimension, std::move(words)};
    const RangeLattice lattice = memoizedRangeLattice(memo, key, membership);
    return applyRangeLattice(image, lattice, dimension, true, rect);
}

RenderImage applyComponentEdgeFeather(const RenderImage& mask, const MaskComponent& component, const PixelRect& rect)
{
    const double e = component.edgeFeather;
    if (e == 0)
        return mask;
    // The sign plays no part in the radius, and strengths beyond 1 count as 1. For a 4000 × 3000
    // rect, 0.5 and -0.5 both give 0.5 · 0.025 · 4000 = 50.
    const double radius = std::min(std::abs(e), 1.0) * 0.025 * double(std::max(rect.width, rect.height));
    const RenderImage blurred = gaussianBlur(mask.cropped(rect).clampedToExtent(), radius);
    // 2v grows the mask, 2v − 1 shrinks it; the clamp keeps the result a mask.
    const float offset = e > 0 ? 0.0f : -1.0f;
    ColorPolynomial polynomial;
    polynomial.red = {offset, 2, 0, 0};
    polynomial.green = {offset, 2, 0, 0};
    polynomial.blue = {offset, 2, 0, 0};
    return colorClamp(colorPolynomial(blurred, polynomial), {0, 0, 0, 0}, {1, 1, 1, 1});
}

}  // namespace brisane
