#include "Brisane/engine/masks/RangeLattice.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <tbb/parallel_for.h>

#include "Brisane/engine/filters/ColorCube.h"
#include "Brisane/engine/filters/SRGBToneCurves.h"

namespace brisane {

namespace {

double decodedSRGB(double x)
{
    return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}

// ≤ 0 and NaN give 0, values above 1 give 1.
float storedMembership(double m)
{
    return !(m > 0) ? 0.0f : float(std::min(m, 1.0));
}

}  // namespace

RangeLattice buildRangeLattice(int dimension, bool encodedLattice, const RangeMembership& membership)
{
    const std::size_t n = std::size_t(std::max(dimension, 2));
    std::vector<double> coordinates(n);
    for (std::size_t k = 0; k < n; ++k) {
        const double value = double(k) / double(n - 1);
        coordinates[k] = encodedLattice ? decodedSRGB(value) : value;
    }
    auto lattice = std::make_shared<std::vector<float>>(4 * n * n * n);
    float* entries = lattice->data();
    tbb::parallel_for(std::size_t(0), n, [&](std::size_t bi) {
        float* e = entries + 4 * n * n * bi;
        for (std::size_t gi = 0; gi < n; ++gi)
            for (std::size_t ri = 0; ri < n; ++ri, e += 4) {
                const float m = storedMembership(membership(coordinates[ri], coordinates[gi], coordinates[bi]));
                e[0] = m;
                e[1] = m;
                e[2] = m;
                e[3] = 1.0f;
            }
    });
    return lattice;
}

RenderImage applyRangeLattice(const RenderImage& image, const RangeLattice& lattice, int dimension,
                              bool encodedLattice, const PixelRect& rect)
{
    const RenderImage lookedUp = encodedLattice ? linearToSRGBToneCurve(image) : image;
    return colorCube(lookedUp, ColorCube{dimension, lattice, NamedColorSpace::linearSRGB}).cropped(rect);
}

RangeLattice memoizedRangeLattice(RangeCubeMemo& memo, const RangeCubeKey& key, const RangeMembership& membership)
{
    if (RangeLattice cached = memo.cachedCube(key))
        return cached;
    RangeLattice built = buildRangeLattice(key.dimension, key.encodedLattice, membership);
    memo.storeCube(built, key);
    return built;
}

}  // namespace brisane
