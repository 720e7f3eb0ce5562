#include "Brisane/engine/masks/RangeLattice.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include <tbb/parallel_for.h>

#include "Brisane/engine/filters/SRGBToneCurves.h"
#include "Brisane/engine/pipeline/LanePointStage.h"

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

namespace {

using lanes::Lanes;

// The values at positions i and i + 1 of `values` for four indices: the first of each pair as
// one vector, the second as another (an 8-byte load per lane).
struct ValuePairs {
    Lanes first, second;
};

inline ValuePairs pairsAt(const float* values, int i0, int i1, int i2, int i3)
{
#if defined(__SSE__)
    const __m128 low = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(values + i0)),
                                    reinterpret_cast<const __m64*>(values + i1));
    const __m128 high = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(values + i2)),
                                     reinterpret_cast<const __m64*>(values + i3));
    return {_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1))};
#else
    return {Lanes{values[i0], values[i1], values[i2], values[i3]},
            Lanes{values[i0 + 1], values[i1 + 1], values[i2 + 1], values[i3 + 1]}};
#endif
}

// The lattice's membership at every pixel: the colour cube of ColorCube.h over linear sRGB (the
// working space, so no conversion either way) with the same cells, the same weights and the same
// order of sums, but of one value instead of four. Every entry holds (m, m, m, 1), so the cube's
// red, green and blue are all the sum of the weighted m, and its alpha the sum of the weights
// (w · 1 is w): the same bits as the cube. The m are copied out once per stage, one float per
// point, so the two corners along red are neighbours. Written over one pixel or four
// (PixelLanes.h): the cells and weights of four pixels at once, their corners read as pairs
// (callgrind, the heavy preview's colour range on 2 megapixels: 133 → 71 instructions per pixel).
RenderImage membershipLookup(const RenderImage& image, const RangeLattice& lattice, int dimension)
{
    const int n = dimension;
    const std::size_t points = std::size_t(std::max(n, 0)) * std::size_t(std::max(n, 0)) * std::size_t(std::max(n, 0));
    if (n < 2 || !lattice || lattice->size() != points * 4)
        return image;
    auto memberships = std::make_shared<std::vector<float>>(points);
    for (std::size_t i = 0; i < points; ++i)
        (*memberships)[i] = (*lattice)[4 * i];
    const float last = float(n - 1);
    return mapStraightColorLanes(image, [memberships, n, last](auto v) {
        using T = decltype(v.r);
        using namespace lanes;
        const int lastCell = n - 2;
        // t = clamp(c, 0, 1) · (n − 1), NaN at 0; its whole part (at most n − 2) and fraction.
        auto locate = [last, lastCell](T c, T& whole, T& f) {
            const T t = select(c >= splat<T>(0), minOf(c, splat<T>(1)) * splat<T>(last), splat<T>(0));
            if constexpr (isLanes<T>) {
                LaneMask i = __builtin_convertvector(t, LaneMask);
                const LaneMask cells = LaneMask{} + lastCell;
                i = i > cells ? cells : i;
                whole = __builtin_convertvector(i, T);
            } else {
                whole = float(std::min(int(t), lastCell));
            }
            f = t - whole;
        };
        T wr, wg, wb, fr, fg, fb;
        locate(v.r, wr, fr);
        locate(v.g, wg, fg);
        locate(v.b, wb, fb);
        // Corner (dr, dg, db) weighted by the product of its fractions in the order red, green,
        // blue, the corners added in the order of their number dr + 2 dg + 4 db.
        const std::array<T, 8> weights = trilinearWeights(fr, fg, fb);
        const float* m = memberships->data();
        const int row = n, plane = n * n;
        // The cell's first point; exact in floats (below 2^24 points).
        const T first = wr + wg * splat<T>(float(row)) + wb * splat<T>(float(plane));
        T corners[8];
        if constexpr (isLanes<T>) {
            const LaneMask at = __builtin_convertvector(first, LaneMask);
            const int steps[4] = {0, row, plane, plane + row};
            for (int k = 0; k < 4; ++k) {
                const ValuePairs pair = pairsAt(m + steps[k], at[0], at[1], at[2], at[3]);
                corners[2 * k] = pair.first;
                corners[2 * k + 1] = pair.second;
            }
        } else {
            const float* e = m + int(first);
            const int offsets[8] = {0, 1, row, row + 1, plane, plane + 1, plane + row, plane + row + 1};
            for (int k = 0; k < 8; ++k)
                corners[k] = e[offsets[k]];
        }
        T membership = weights[0] * corners[0];
        T coverage = weights[0];
        for (int k = 1; k < 8; ++k) {
            membership += weights[k] * corners[k];
            coverage += weights[k];
        }
        return Colour<T>{membership, membership, membership, v.a * coverage};
    });
}

}  // namespace

RenderImage applyRangeLattice(const RenderImage& image, const RangeLattice& lattice, int dimension,
                              bool encodedLattice, const PixelRect& rect)
{
    const RenderImage lookedUp = encodedLattice ? linearToSRGBToneCurve(image) : image;
    return membershipLookup(lookedUp, lattice, dimension).cropped(rect);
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
