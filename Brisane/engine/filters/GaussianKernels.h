#pragma once

// The pieces the engine's Gaussian blurs share: the four-channel blur (GaussianBlur.cpp) and
// the one-plane blur (PlaneBlur.cpp). Included by their sources only.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Brisane/engine/filters/GaussianBlur.h"
#include "Brisane/engine/pipeline/Pixel4.h"
#include "Brisane/engine/pipeline/PixelRect.h"

namespace brisane::gaussian {

// One pixel as one 16-byte vector: each tap is a single multiply and add per pixel, the same
// operations in the same order (taps in ascending order, starting from 0) for every pixel, so
// results never depend on where a row or band starts.
using pixel4::Pixel4;
using pixel4::load;
using pixel4::store;

// Both passes work on blocks of four pixels with four accumulators: each tap's weight is
// broadcast once per block instead of once per pixel, and the column pass keeps its sums in
// registers instead of adding into the output row once per tap. Every pixel still sees the
// same operations in the same order (0, then the taps in ascending order), so the bits are
// those of the plain per-pixel loops. Callgrind, 600 × 400 float RGBA, radius 4 (25 taps) on
// one thread: 553 instructions per pixel with per-pixel loops, 316 with blocks (both passes
// in the row-first order of the time).
constexpr std::size_t block = 4;

// dst[x] = Σ_k w_k · tap(k, x) for `count` pixels, accumulated in registers; `tap(k, x)`
// points at the four floats of tap k for output pixel x, and advances by 4 floats with x.
template <class Tap>
inline void convolve(float* __restrict dst, Tap tap, const float* weights, int taps, std::size_t count)
{
    std::size_t x = 0;
    for (; x + block <= count; x += block) {
        Pixel4 a0 = {0, 0, 0, 0}, a1 = a0, a2 = a0, a3 = a0;
        for (int k = 0; k < taps; ++k) {
            const float w = weights[k];
            const Pixel4 weight = {w, w, w, w};
            const float* s = tap(k, x);
            a0 += weight * load(s);
            a1 += weight * load(s + 4);
            a2 += weight * load(s + 8);
            a3 += weight * load(s + 12);
        }
        store(dst + 4 * x, a0);
        store(dst + 4 * x + 4, a1);
        store(dst + 4 * x + 8, a2);
        store(dst + 4 * x + 12, a3);
    }
    for (; x < count; ++x) {
        Pixel4 acc = {0, 0, 0, 0};
        for (int k = 0; k < taps; ++k) {
            const float w = weights[k];
            acc += Pixel4{w, w, w, w} * load(tap(k, x));
        }
        store(dst + 4 * x, acc);
    }
}

// Row pass: dst[x] = Σ_k w_k · src[x + k].
inline void convolveRow(float* __restrict dst, const float* __restrict src, const float* weights, int taps, std::size_t count)
{
    convolve(dst, [src](int k, std::size_t x) { return src + 4 * (x + std::size_t(k)); }, weights, taps, count);
}

// Column pass: dst[x] = Σ_k w_k · rows[k][x].
inline void convolveColumns(float* __restrict dst, const float* const* rows, const float* weights, int taps, std::size_t count)
{
    convolve(dst, [rows](int k, std::size_t x) { return rows[k] + 4 * x; }, weights, taps, count);
}

inline int floorDiv(int a, int b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The part of `source` a read of `region` through a clamp to `source` touches: the region's
// corners moved onto the nearest pixels of the source (the clamp node's own input region).
inline PixelRect clampedInto(const PixelRect& region, const PixelRect& source)
{
    if (region.isEmpty() || source.isEmpty())
        return {};
    const int x0 = std::clamp(region.x, source.x, source.maxX() - 1);
    const int x1 = std::clamp(region.maxX() - 1, source.x, source.maxX() - 1);
    const int y0 = std::clamp(region.y, source.y, source.maxY() - 1);
    const int y1 = std::clamp(region.maxY() - 1, source.y, source.maxY() - 1);
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

inline Pixel4 times(Pixel4 v, int n)
{
    const float k = float(n);
    return v * Pixel4{k, k, k, k};
}

inline double times(double v, int n) { return v * n; }

// How a run of coordinates [start, start + count) reads through a clamp to [lo, hi): `before`
// of them read lo, the run [first, last) reads itself, and `after` read hi − 1. Sums over a
// cell of the coarse grid are taken this way, so a cell far larger than the image costs its
// pixels inside the image, not its area.
struct ClampedRun {
    int before, first, last, after;
    ClampedRun(int start, int count, int lo, int hi)
    {
        const int end = start + count;
        first = std::clamp(start, lo, hi);
        last = std::clamp(end, lo, hi);
        before = std::clamp(lo, start, end) - start;
        after = end - std::clamp(hi, start, end);
    }
    // Σ over the run of value(c) with c clamped: the ends once with their multiplicity, the
    // inner coordinates in ascending order.
    template <class T, class Value>
    T sum(Value value, int lo, int hi) const
    {
        T total{};
        if (before > 0)
            total += times(value(lo), before);
        for (int c = first; c < last; ++c)
            total += value(c);
        if (after > 0)
            total += times(value(hi - 1), after);
        return total;
    }
};

// The coarse grid of radii above 8: cells of f × f pixels (f = 2^k with radius / f in 2…4)
// aligned to multiples of f in image coordinates, a sampled Gaussian of σ' on the cells with
// f² σ'² = radius² − (f² − 1) / 12 − f² / 6 (the variance the box and the bilinear return add
// taken out), and the halo h = ceil(3 · radius) of the direct blur the grid stands for.
struct CoarseGrid {
    int f = 1;
    double smallRadius = 0;
    int halo = 0;

    explicit CoarseGrid(double radius)
    {
        while (radius / f > 4)
            f *= 2;
        const double variance = radius * radius - (double(f) * f - 1) / 12 - double(f) * f / 6;
        smallRadius = std::sqrt(variance) / f;
        halo = int(std::ceil(3 * radius));
    }

    // The cell whose centre is at or left of (below) the pixel centre p + 0.5.
    int cellBelow(int p) const { return floorDiv(2 * p + 1 - f, 2 * f); }
    // Where the pixel centre lies between that cell's centre and the next one's.
    float fraction(int p, int cell) const { return float((p + 0.5) / f - 0.5 - cell); }
    // The cell below and the fraction of `count` pixels from `first` on: every row of a bilinear
    // return reads the same cells of its columns (an integer and a double division a pixel are
    // most of the return's time when found at every pixel).
    struct Sample {
        int cell;
        float fraction;
    };
    std::vector<Sample> samplesAlong(int first, int count) const
    {
        std::vector<Sample> samples(std::size_t(std::max(count, 0)));
        for (int k = 0; k < count; ++k) {
            const int cell = cellBelow(first + k);
            samples[std::size_t(k)] = {cell, fraction(first + k, cell)};
        }
        return samples;
    }
    // The cells the bilinear return to `region` reads.
    PixelRect cellsUnder(const PixelRect& region) const
    {
        if (region.isEmpty())
            return {};
        const int i0 = cellBelow(region.x), i1 = cellBelow(region.maxX() - 1) + 1;
        const int j0 = cellBelow(region.y), j1 = cellBelow(region.maxY() - 1) + 1;
        return {i0, j0, i1 - i0 + 1, j1 - j0 + 1};
    }
    // The cells of pixel rectangle `extent` (every cell it touches).
    PixelRect cellsCovering(const PixelRect& extent) const
    {
        const int x0 = floorDiv(extent.x, f), y0 = floorDiv(extent.y, f);
        const int x1 = floorDiv(extent.maxX() + f - 1, f), y1 = floorDiv(extent.maxY() + f - 1, f);
        return {x0, y0, x1 - x0, y1 - y0};
    }
    PixelRect pixelsOf(const PixelRect& cells) const
    {
        if (cells.isEmpty())
            return {};
        return {cells.x * f, cells.y * f, cells.width * f, cells.height * f};
    }
};

// Weights exp(−k² / (2 radius²)) for k = −h…h, normalised to sum 1 (in double, stored as floats).
inline std::vector<float> gaussianWeights(double radius, int h)
{
    std::vector<double> w(std::size_t(2 * h + 1));
    double sum = 0;
    for (int k = -h; k <= h; ++k)
        sum += w[std::size_t(k + h)] = std::exp(-double(k) * k / (2 * radius * radius));
    std::vector<float> weights;
    weights.reserve(w.size());
    for (double v : w)
        weights.push_back(float(v / sum));
    return weights;
}

inline bool isSizable(double radius)
{
    return std::isfinite(radius) && radius > 0 && radius <= maximumBlurRadius;
}

// Radii up to this are blurred with the sampled kernel itself; larger ones on the coarse grid.
constexpr double directLimit = 8;

}  // namespace brisane::gaussian
