#include "Brisane/engine/filters/PlaneMorphology.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "Brisane/engine/pipeline/PixelLanes.h"
#include "Brisane/engine/pipeline/RenderNode.h"

namespace brisane {

namespace {

using namespace lanes;

// dst[x] = min(a[x], b[x]) over `count` values, four at a time.
void minimumInto(float* dst, const float* a, const float* b, int count)
{
    forRow(count, [&](int x, auto kind) {
        using T = decltype(kind);
        storeValue(dst + x, minOf(loadValue<T>(a + x), loadValue<T>(b + x)));
    });
}

// next[x] = min(previous[x − 1], previous[x + 1]) with positions kept inside the row: the running
// minimum of one more half-width (the first step, from the row itself, also takes previous[x]).
void widened(const float* previous, float* next, int width, bool first)
{
    if (width == 1) {
        next[0] = previous[0];
        return;
    }
    next[0] = std::min(previous[0], previous[1]);
    next[width - 1] = std::min(previous[width - 2], previous[width - 1]);
    if (width <= 2)
        return;
    minimumInto(next + 1, previous, previous + 2, width - 2);
    if (first)
        minimumInto(next + 1, next + 1, previous + 1, width - 2);
}

// dst[x] = min(…min(min(dst[x], rows[0][x]), rows[1][x])…, rows[n − 1][x]) over `count` values,
// four at a time: the folds of several rows into one output row with one load and one store of
// it, the same minima in the same order as folding the rows one after the other.
void foldedInto(float* dst, const float* const* rows, int n, int count)
{
    forRow(count, [&](int x, auto kind) {
        using T = decltype(kind);
        T acc = loadValue<T>(dst + x);
        for (int k = 0; k < n; ++k)
            acc = minOf(acc, loadValue<T>(rows[k] + x));
        storeValue(dst + x, acc);
    });
}

}  // namespace

Plane planeDiscMinimumClampedToExtent(const Plane& source, const PixelRect& extent, double radius,
                                      const ExecutionContext& context)
{
    Plane out(extent);
    if (extent.isEmpty())
        return out;
    const int width = extent.width;
    const std::size_t offset = std::size_t(extent.x - source.region().x);
    if (!std::isfinite(radius) || radius < 1) {
        for (int y = extent.y; y < extent.maxY(); ++y)
            std::copy(source.row(y) + offset, source.row(y) + offset + std::size_t(width), out.row(y));
        return out;
    }
    const int reach = int(std::floor(radius));
    std::vector<int> chord(std::size_t(reach + 1));
    for (int dy = 0; dy <= reach; ++dy)
        chord[std::size_t(dy)] = int(std::floor(std::sqrt(radius * radius - double(dy) * dy)));
    const int widest = chord[0];
    // The input rows are taken `group` at a time: each output row then takes the minima of all of
    // them it reaches in one pass over it (the folds were two loads and a store of the output per
    // input row, most of the erosion's time), still in the order of the rows.
    constexpr int group = 4;
    const std::size_t perRow = std::size_t(widest + 1) * std::size_t(width);
    // Bands of at least four reaches: each band recomputes the minima of the input rows within
    // its reach, so taller bands waste less on their halo.
    context.forEachBand(extent, 4 * reach, [&](const PixelRect& band) {
        thread_local std::vector<float> minima;  // half-widths 0…widest of each input row of a group
        minima.resize(group * perRow);
        for (int y = band.y; y < band.maxY(); ++y)
            std::fill(out.row(y), out.row(y) + width, std::numeric_limits<float>::infinity());
        const int first = std::max(band.y - reach, extent.y), last = std::min(band.maxY() + reach, extent.maxY());
        for (int r0 = first; r0 < last; r0 += group) {
            const int r1 = std::min(r0 + group, last);
            for (int r = r0; r < r1; ++r) {
                const float* row = source.row(r) + offset;
                float* own = &minima[std::size_t(r - r0) * perRow];
                // The half-widths this row is needed at: those of its distances to the band's rows.
                const int nearest = r < band.y ? band.y - r : (r >= band.maxY() ? r - band.maxY() + 1 : 0);
                const int needed = chord[std::size_t(nearest)];
                for (int c = 1; c <= needed; ++c)
                    widened(c == 1 ? row : own + std::size_t(c - 1) * std::size_t(width),
                            own + std::size_t(c) * std::size_t(width), width, c == 1);
            }
            for (int y = std::max(band.y, r0 - reach); y < std::min(band.maxY(), r1 + reach); ++y) {
                const float* rows[group];
                int n = 0;
                for (int r = std::max(r0, y - reach); r < std::min(r1, y + reach + 1); ++r) {
                    const int c = chord[std::size_t(std::abs(r - y))];
                    rows[n++] = c == 0 ? source.row(r) + offset
                                       : &minima[std::size_t(r - r0) * perRow + std::size_t(c) * std::size_t(width)];
                }
                foldedInto(out.row(y), rows, n, width);
            }
        }
    });
    return out;
}

}  // namespace brisane
