#include "Brisane/engine/filters/PlaneMorphology.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Brisane/engine/pipeline/RenderNode.h"

namespace brisane {

namespace {

// out[x] = min of row[max(x − c, 0) … min(x + c, width − 1)], for x in 0…width − 1. The row is
// padded with +∞ by c on both sides; blocks of k = 2c + 1 values hold prefix minima (g) and
// suffix minima (h), and a window of k values spanning two blocks is min(h[start], g[end]).
void runningMinimum(const float* row, int width, int c, float* out, std::vector<float>& scratch)
{
    if (c == 0) {
        std::copy(row, row + width, out);
        return;
    }
    constexpr float infinity = std::numeric_limits<float>::infinity();
    const int k = 2 * c + 1;
    const int n = width + 2 * c;
    const int padded = (n + k - 1) / k * k;
    scratch.resize(std::size_t(3 * padded));
    float* ext = scratch.data();
    float* g = ext + padded;
    float* h = g + padded;
    std::fill(ext, ext + c, infinity);
    std::copy(row, row + width, ext + c);
    std::fill(ext + c + width, ext + padded, infinity);
    for (int start = 0; start < padded; start += k) {
        g[start] = ext[start];
        for (int i = start + 1; i < start + k; ++i)
            g[i] = std::min(g[i - 1], ext[i]);
        h[start + k - 1] = ext[start + k - 1];
        for (int i = start + k - 2; i >= start; --i)
            h[i] = std::min(h[i + 1], ext[i]);
    }
    for (int x = 0; x < width; ++x)
        out[x] = std::min(h[x], g[x + k - 1]);
}

}  // namespace

Plane planeDiscMinimumClampedToExtent(const Plane& source, const PixelRect& extent, double radius,
                                      const ExecutionContext& context)
{
    Plane out(extent);
    if (extent.isEmpty())
        return out;
    const int width = extent.width;
    if (!std::isfinite(radius) || radius < 1) {
        for (int y = extent.y; y < extent.maxY(); ++y)
            std::copy(source.row(y) + (extent.x - source.region().x),
                      source.row(y) + (extent.x - source.region().x) + width, out.row(y));
        return out;
    }
    const int reach = int(std::floor(radius));
    std::vector<int> chord(std::size_t(2 * reach + 1));
    for (int dy = -reach; dy <= reach; ++dy)
        chord[std::size_t(dy + reach)] = int(std::floor(std::sqrt(radius * radius - double(dy) * dy)));
    context.forEachBand(extent, [&](const PixelRect& band) {
        thread_local std::vector<float> scratch, line;
        line.resize(std::size_t(width));
        for (int y = band.y; y < band.maxY(); ++y) {
            float* dst = out.row(y);
            std::fill(dst, dst + width, std::numeric_limits<float>::infinity());
            for (int dy = -reach; dy <= reach; ++dy) {
                const int yy = y + dy;
                if (yy < extent.y || yy >= extent.maxY())
                    continue;
                runningMinimum(source.row(yy) + (extent.x - source.region().x), width, chord[std::size_t(dy + reach)],
                               line.data(), scratch);
                for (int x = 0; x < width; ++x)
                    dst[x] = std::min(dst[x], line[std::size_t(x)]);
            }
        }
    });
    return out;
}

}  // namespace brisane
