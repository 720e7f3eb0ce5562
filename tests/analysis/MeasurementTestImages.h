#pragma once

// Measuring images made by the tests: lazy engine images whose linear sRGB pixels are known,
// so that a patch's box is all that is ever computed, even on a 6000 × 4000 frame.

#include <array>
#include <cmath>
#include <functional>
#include <limits>

#include "Brisane/engine/EngineNumerics.h"
#include "Brisane/engine/pipeline/PointStage.h"
#include "Brisane/engine/pipeline/RenderContext.h"

namespace brisane::test {

using Colour = std::array<float, 3>;
// The colour of the pixel in column x and row `fromTop` (0 the top row).
using ColourAt = std::function<Colour(int x, int fromTop)>;

inline RenderImage measuringImageOf(int width, int height, ColourAt at)
{
    return generatePixels(PixelRect{0, 0, width, height}, [=](double x, double y) {
        const Colour c = at(int(std::floor(x)), height - 1 - int(std::floor(y)));
        return Rgba{c[0], c[1], c[2], 1.0f};
    });
}

inline RenderImage uniformImage(int width, int height, Colour colour)
{
    return measuringImageOf(width, height, [=](int, int) { return colour; });
}

inline constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

inline double chromaOf(double r, double g, double b)
{
    const std::array<double, 3> lab = labFromLinearRGB(r, g, b);
    return std::hypot(lab[1], lab[2]);
}

// A float colour of the given chroma, found by bisection along a grey → tinted line: `below`
// picks the side of `chroma` the result lies on.
inline Colour colourOfChroma(double chroma, bool below, Colour grey = {0.3f, 0.3f, 0.3f}, Colour tint = {0.7f, 0.2f, 0.02f})
{
    double lo = 0, hi = 1;
    auto at = [&](double t) {
        Colour c;
        for (int k = 0; k < 3; ++k)
            c[std::size_t(k)] = float(grey[std::size_t(k)] + t * (tint[std::size_t(k)] - grey[std::size_t(k)]));
        return c;
    };
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        const Colour c = at(mid);
        (chromaOf(c[0], c[1], c[2]) <= chroma ? lo : hi) = mid;
    }
    return at(below ? lo : hi);
}

}  // namespace brisane::test
