// The donor copy with level matching ("heal-donor-level-v1").
//
// Precision is part of the result: near the outlier thresholds a different rounding moves a
// sample from one side to the other. Sums are exact (16-bit integers in doubles), everything
// else is double precision, and the cell planes are rounded to single precision at exactly these
// points: after the scaling by 1 / G² and after each horizontal and each vertical box step.

#include "Brisane/retouch/HealDonorLevelCopy.h"

#include <cmath>
#include <functional>
#include <cstdlib>
#include <limits>
#include <new>

#include "Brisane/retouch/HealSpotGeometry.h"

namespace brisane {

DonorScratch::~DonorScratch()
{
    for (void* block : buffers_)
        std::free(block);
}

void* DonorScratch::block(int slot, std::size_t bytes)
{
    const auto n = std::size_t(slot);
    if (bytes > capacities_[n]) {
        std::free(buffers_[n]);
        buffers_[n] = std::malloc(bytes);
        if (!buffers_[n]) {
            capacities_[n] = 0;
            throw std::bad_alloc();
        }
        capacities_[n] = bytes;
        ++allocations_;
    }
    return buffers_[n];
}

namespace {

using namespace healgeometry;

// The scratch slots this spot uses.
enum Slot : int {
    targetSumSlot,     // doubles: red, green, blue, weight sums per cell
    donorSumSlot,      // doubles: the same of the donor
    targetPlaneSlot,   // floats: the target planes, scaled and smoothed
    donorPlaneSlot,    // floats: the donor planes, scaled and smoothed
    boxSlot,           // doubles: one box step of a plane
    sampleSlot,        // doubles: the outlier samples
    deviationSlot,     // doubles: deviations of one channel for the median
    sampleMeanSlot,    // doubles: the local mean of each sample (three values and validity)
    candidateSlot,     // doubles: the new patch values, before any is written
    interpolationSlot, // doubles: where each pixel column and row falls between cell centres
};

constexpr double validWeight = 0.000001;
constexpr double noiseFloor = 655.35;       // smallest outlier threshold (1 % of the range)
constexpr double medianToThreshold = 5.9304;  // 4 standard deviations of a normal median deviation

double clamp01(double value) { return value > 0 ? (value < 1 ? value : 1.0) : 0.0; }

// Radius of a box that, passed three times, stands in for a Gaussian of deviation x.
int boxRadius(double x)
{
    const double radius = std::round((std::sqrt(4 * x * x + 1) - 1) / 2);
    return radius < 2 ? 1 : int(radius);
}

// The image, read only where the spot says.
struct Pixels {
    std::uint16_t* rgba;
    int width, height;
    const std::uint16_t* at(int x, int y) const { return rgba + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4; }
    std::uint16_t* at(int x, int y) { return rgba + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// An inclusive pixel box.
struct Box {
    int x0, y0, x1, y1;
    bool empty() const { return x0 > x1 || y0 > y1; }
    std::size_t area() const { return std::size_t(x1 - x0 + 1) * std::size_t(y1 - y0 + 1); }
};

// Box [floor(c − reach), ceil(c + reach)] on both axes, clipped to `limit`.
Box boxAround(double cx, double cy, double reach, const Box& limit)
{
    const auto low = [](double value, int bound) { return int(std::max(double(bound), std::floor(value))); };
    const auto high = [](double value, int bound) { return int(std::min(double(bound), std::ceil(value))); };
    return {low(cx - reach, limit.x0), low(cy - reach, limit.y0), high(cx + reach, limit.x1), high(cy + reach, limit.y1)};
}

// The spot as this engine measures it.
struct Spot {
    double cx, cy, r, l;
    int ox, oy;
    double distance(int x, int y) const
    {
        const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
        return std::sqrt(dx * dx + dy * dy);
    }
    // 0 inside r, rising to 1 at l.
    double ramp(double d) const { return clamp01((d - r) / (l - r)); }
};

// The cell grid of the low-frequency planes: cells of `cell` pixels from the region's origin.
struct Grid {
    Box region;
    int cell;
    int cols, rows;
    std::size_t cells() const { return std::size_t(cols) * std::size_t(rows); }
    bool contains(int x, int y) const { return x >= region.x0 && x <= region.x1 && y >= region.y0 && y <= region.y1; }
    std::size_t index(int x, int y) const
    {
        return std::size_t((y - region.y0) / cell) * std::size_t(cols) + std::size_t((x - region.x0) / cell);
    }
};

// Four planes of a grid (red, green, blue, weight) one after another.
template <typename T>
struct Planes {
    T* data;
    std::size_t cells;
    T* plane(int k) const { return data + std::size_t(k) * cells; }
    void clear() const { std::fill_n(data, 4 * cells, T(0)); }
    void add(std::size_t cell, const std::uint16_t* pixel, double weight) const
    {
        for (int c = 0; c < 3; ++c)
            data[std::size_t(c) * cells + cell] += weight * pixel[c];
        data[3 * cells + cell] += weight;
    }
};

// Each cell's sums of the pixels at cell position + (ox, oy) that lie in the image: red, green
// and blue values and their count. Exact: 16-bit values summed as integers.
void addCellSums(const Pixels& image, const Grid& grid, int ox, int oy, const Planes<double>& sums)
{
    sums.clear();
    const int x0 = grid.region.x0, x1 = grid.region.x1;
    for (int row = 0; row < grid.rows; ++row) {
        const int top = grid.region.y0 + row * grid.cell;
        const int bottom = std::min(grid.region.y1, top + grid.cell - 1);
        for (int column = 0; column < grid.cols; ++column) {
            // The cell's pixels, moved by the offset and clipped to the image.
            const int left = std::max(x0 + column * grid.cell + ox, 0);
            const int right = std::min(std::min(x1, x0 + column * grid.cell + grid.cell - 1) + ox, image.width - 1);
            const int first = std::max(top + oy, 0), last = std::min(bottom + oy, image.height - 1);
            if (left > right || first > last)
                continue;
            std::uint64_t red = 0, green = 0, blue = 0;
            for (int y = first; y <= last; ++y) {
                const std::uint16_t* pixel = image.at(left, y);
                for (int x = left; x <= right; ++x, pixel += 4) {
                    red += pixel[0];
                    green += pixel[1];
                    blue += pixel[2];
                }
            }
            const std::size_t cell = std::size_t(row) * std::size_t(grid.cols) + std::size_t(column);
            sums.plane(0)[cell] = double(red);
            sums.plane(1)[cell] = double(green);
            sums.plane(2)[cell] = double(blue);
            sums.plane(3)[cell] = double(std::size_t(right - left + 1) * std::size_t(last - first + 1));
        }
    }
}

// One box step along rows or columns: the sum over 2a + 1 cells (none outside the grid) divided
// by 2a + 1, rounded to single precision.
void boxStep(float* plane, const Grid& grid, int a, bool alongRows, double* step)
{
    const int lines = alongRows ? grid.rows : grid.cols;
    const int length = alongRows ? grid.cols : grid.rows;
    const std::size_t stride = alongRows ? 1 : std::size_t(grid.cols);
    const double divisor = 2.0 * a + 1;
    for (int line = 0; line < lines; ++line) {
        float* values = plane + (alongRows ? std::size_t(line) * std::size_t(grid.cols) : std::size_t(line));
        // A running sum of the window [i − a, i + a].
        double sum = 0;
        for (int k = 0; k <= std::min(length - 1, a); ++k)
            sum += values[std::size_t(k) * stride];
        for (int i = 0; i < length; ++i) {
            step[i] = sum / divisor;
            if (i + a + 1 < length)
                sum += values[std::size_t(i + a + 1) * stride];
            if (i - a >= 0)
                sum -= values[std::size_t(i - a) * stride];
        }
        for (int i = 0; i < length; ++i)
            values[std::size_t(i) * stride] = float(step[i]);
    }
}

// Sums scaled by 1 / G² into single-precision planes, each then smoothed by three box passes.
void planesFromSums(const Planes<double>& sums, const Planes<float>& planes, const Grid& grid, int a, double* step)
{
    const double scale = 1.0 / (double(grid.cell) * grid.cell);
    for (std::size_t k = 0; k < 4 * sums.cells; ++k)
        planes.data[k] = float(sums.data[k] * scale);
    for (int p = 0; p < 4; ++p)
        for (int pass = 0; pass < 3; ++pass) {
            boxStep(planes.plane(p), grid, a, true, step);
            boxStep(planes.plane(p), grid, a, false, step);
        }
}

struct LocalMean {
    double value[3] = {0, 0, 0};
    bool valid = false;
};

// Where each pixel column and row of the grid region falls between cell centres: the two
// nearest cells and the weight of the second, at cell coordinate (pixel + 0.5 − origin) / G − 0.5
// limited to the grid. Three doubles per pixel (first cell, second cell, weight), columns first.
struct CellInterpolation {
    const double* columns;
    const double* rows;
    int x0, y0;

    static CellInterpolation make(const Grid& grid, DonorScratch& scratch);
};

CellInterpolation CellInterpolation::make(const Grid& grid, DonorScratch& scratch)
{
    const int width = grid.region.x1 - grid.region.x0 + 1, height = grid.region.y1 - grid.region.y0 + 1;
    double* table = scratch.buffer<double>(interpolationSlot, 3 * std::size_t(width + height));
    const auto fill = [&](double* out, int length, int count) {
        for (int pixel = 0; pixel < length; ++pixel, out += 3) {
            const double f = std::clamp((pixel + 0.5) / grid.cell - 0.5, 0.0, double(count - 1));
            const int first = int(f);
            out[0] = first;
            out[1] = std::min(first + 1, count - 1);
            out[2] = f - first;
        }
    };
    fill(table, width, grid.cols);
    fill(table + 3 * std::size_t(width), height, grid.rows);
    return {table, table + 3 * std::size_t(width), grid.region.x0, grid.region.y0};
}

// Smoothed sums over smoothed weight at a pixel, bilinear between the four nearest cell centres.
LocalMean localMean(const Planes<float>& planes, const Grid& grid, const CellInterpolation& cells, int x, int y)
{
    const double* column = cells.columns + 3 * std::size_t(x - cells.x0);
    const double* row = cells.rows + 3 * std::size_t(y - cells.y0);
    const std::size_t cols = std::size_t(grid.cols);
    const std::size_t topLeft = std::size_t(row[0]) * cols + std::size_t(column[0]);
    const std::size_t topRight = std::size_t(row[0]) * cols + std::size_t(column[1]);
    const std::size_t bottomLeft = std::size_t(row[1]) * cols + std::size_t(column[0]);
    const std::size_t bottomRight = std::size_t(row[1]) * cols + std::size_t(column[1]);
    const double tx = column[2], ty = row[2];
    double interpolated[4];
    for (int p = 0; p < 4; ++p) {
        const float* v = planes.plane(p);
        const double top = (1 - tx) * v[topLeft] + tx * v[topRight];
        const double bottom = (1 - tx) * v[bottomLeft] + tx * v[bottomRight];
        interpolated[p] = (1 - ty) * top + ty * bottom;
    }
    LocalMean mean;
    mean.valid = interpolated[3] > validWeight;
    if (mean.valid)
        for (int c = 0; c < 3; ++c)
            mean.value[c] = interpolated[c] / interpolated[3];
    return mean;
}

bool deviatesBeyond(const std::uint16_t* pixel, const LocalMean& mean, const double thresholds[3])
{
    for (int c = 0; c < 3; ++c)
        if (std::fabs(pixel[c] - mean.value[c]) > thresholds[c])
            return true;
    return false;
}

// The median deviation: the smallest whole m in 0 … min(65535, largest) such that no more than
// half of the deviations are at least m + 1. That is the integer part of the (⌊n/2⌋ + 1)-th
// largest deviation (fewer than that many reach m + 1 exactly when it lies below m + 1), found by
// selection instead of bisection over m: the same number. Reorders `deviations`.
double medianDeviation(double* deviations, std::size_t count)
{
    const double largest = *std::max_element(deviations, deviations + count);
    if (largest < 1)
        return 0;
    const std::size_t rank = count / 2;  // 0-based position of the (⌊n/2⌋ + 1)-th largest
    std::nth_element(deviations, deviations + rank, deviations + count, std::greater<double>());
    return std::min({std::floor(deviations[rank]), 65535.0, std::floor(largest)});
}

// A sample of the outlier passes: where it is, its weight and whether it lies beyond r.
struct Sample {
    int x, y;
    double weight;
    bool ring;
};
constexpr std::size_t sampleDoubles = 4;

std::uint64_t sampleHash(std::uint64_t column, std::uint64_t row)
{
    std::uint64_t h = (row * 0xc2b2ae3d27d4eb4fULL) ^ (column * 0x9e3779b97f4a7c15ULL);
    h ^= h >> 31;
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 29;
    return h;
}

// One sample per sub-cell of side G2 over the window ceil(3 r) around the truncated centre,
// moved inside its sub-cell by a hash of the sub-cell's origin when G2 ≥ 2. Stored as four
// doubles each (x, y, weight, ring).
std::size_t gatherSamples(const Spot& spot, const Grid& grid, int subCell, DonorScratch& scratch, double*& stored)
{
    const double half = std::ceil(3 * spot.r);
    const Box window = boxAround(std::trunc(spot.cx), std::trunc(spot.cy), half, grid.region);
    if (window.empty())
        return 0;
    const std::size_t across = std::size_t((window.x1 - window.x0) / subCell + 1);
    const std::size_t down = std::size_t((window.y1 - window.y0) / subCell + 1);
    stored = scratch.buffer<double>(sampleSlot, across * down * sampleDoubles);
    std::size_t count = 0;
    for (int row = window.y0; row <= window.y1; row += subCell)
        for (int column = window.x0; column <= window.x1; column += subCell) {
            int x = column, y = row;
            if (subCell >= 2) {
                const std::uint64_t h = sampleHash(std::uint64_t(column), std::uint64_t(row));
                x = std::min(window.x1, column + int(h % std::uint64_t(subCell)));
                y = std::min(window.y1, row + int((h / std::uint64_t(subCell)) % std::uint64_t(subCell)));
            }
            const double ramp = spot.ramp(spot.distance(x, y));
            double* s = stored + count++ * sampleDoubles;
            s[0] = x;
            s[1] = y;
            s[2] = ramp * subCell * subCell;
            s[3] = ramp > 0 ? 1 : 0;
        }
    return count;
}

Sample sampleAt(const double* stored, std::size_t k)
{
    const double* s = stored + k * sampleDoubles;
    return {int(s[0]), int(s[1]), s[2], s[3] != 0};
}

// Two passes that rebuild the target planes from the ring samples that are not outliers; the
// thresholds of the last pass (infinite when no pass found a valid ring sample).
void removeOutliers(const Spot& spot, const Pixels& image, const Grid& grid, const CellInterpolation& cells, int a,
                    int subCell,
                    const Planes<double>& sums, const Planes<float>& target, DonorScratch& scratch, double* step,
                    double thresholds[3])
{
    double* stored = nullptr;
    const std::size_t count = gatherSamples(spot, grid, subCell, scratch, stored);
    if (count == 0)
        return;
    // Per sample: its local mean (three values) and validity, then per channel the deviations
    // of the valid ring samples.
    double* means = scratch.buffer<double>(sampleMeanSlot, 4 * count);
    const auto meanOf = [&](std::size_t k) {
        LocalMean mean;
        std::copy(means + 4 * k, means + 4 * k + 3, mean.value);
        mean.valid = means[4 * k + 3] != 0;
        return mean;
    };
    double* deviations = scratch.buffer<double>(deviationSlot, count);
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t k = 0; k < count; ++k) {
            const Sample s = sampleAt(stored, k);
            const LocalMean mean = localMean(target, grid, cells, s.x, s.y);
            std::copy(mean.value, mean.value + 3, means + 4 * k);
            means[4 * k + 3] = mean.valid ? 1 : 0;
        }
        double next[3];
        std::size_t valid = 0;
        for (int c = 0; c < 3; ++c) {
            valid = 0;
            for (std::size_t k = 0; k < count; ++k) {
                const Sample s = sampleAt(stored, k);
                if (s.ring && means[4 * k + 3] != 0)
                    deviations[valid++] = std::fabs(image.at(s.x, s.y)[c] - means[4 * k + std::size_t(c)]);
            }
            if (valid == 0)
                break;
            next[c] = std::max(noiseFloor, medianToThreshold * medianDeviation(deviations, valid));
        }
        if (valid == 0)
            return;
        std::copy(next, next + 3, thresholds);

        sums.clear();
        for (std::size_t k = 0; k < count; ++k) {
            const Sample s = sampleAt(stored, k);
            const std::uint16_t* pixel = image.at(s.x, s.y);
            const LocalMean mean = meanOf(k);
            if (!s.ring || (mean.valid && deviatesBeyond(pixel, mean, thresholds)))
                continue;
            sums.add(grid.index(s.x, s.y), pixel, s.weight);
        }
        planesFromSums(sums, target, grid, a, step);
    }
}

// The band r … 1.75 r (weight 0 at r, 1 at l, 0 at 1.75 r): its valid pixels fill the pool and
// replace the target planes.
DonorBandPool gatherBand(const Spot& spot, const Pixels& image, const Grid& grid, const CellInterpolation& cells, int a,
                         const double thresholds[3],
                    const Planes<double>& sums, const Planes<float>& target, double* step)
{
    DonorBandPool pool;
    const double outer = 1.75 * spot.r;
    const Box band = boxAround(spot.cx, spot.cy, outer, grid.region);
    sums.clear();
    for (int y = band.y0; y <= band.y1; ++y)
        for (int x = band.x0; x <= band.x1; ++x) {
            const double d = spot.distance(x, y);
            const double t = std::max(0.0, std::min((d - spot.r) / (spot.l - spot.r), (outer - d) / (outer - spot.l)));
            if (!(t > 0))
                continue;
            pool.inFrameWeight += t;
            const std::uint16_t* pixel = image.at(x, y);
            const LocalMean mean = localMean(target, grid, cells, x, y);
            if (mean.valid && deviatesBeyond(pixel, mean, thresholds))
                continue;
            pool.add(t, (x + 0.5 - spot.cx) / spot.r, (y + 0.5 - spot.cy) / spot.r, pixel);
            sums.add(grid.index(x, y), pixel, t);
        }
    planesFromSums(sums, target, grid, a, step);
    return pool;
}

// The donor offset in whole pixels: the spot's own (or 3.6 r toward the image centre), limited so
// that the donor disc of radius l stays in the image; none when that cannot be or it is (0, 0).
std::optional<std::pair<int, int>> donorOffset(const HealSpot& spot, double cx, double cy, double r, double l, int width,
                                               int height)
{
    double dx = spot.sourceDX, dy = spot.sourceDY;
    if (dx == 0 && dy == 0) {
        dx = (cx < width / 2.0 ? 3.6 * r : -3.6 * r) / width;
        dy = (cy > height / 2.0 ? -3.6 * r : 3.6 * r) / width;
    }
    const std::int64_t wantedX = wantedOffset(dx, width, width), wantedY = wantedOffset(dy, width, height);
    const std::optional<OffsetRange> rangeX = allowedOffsets(cx, l, width), rangeY = allowedOffsets(cy, l, height);
    if (!rangeX || !rangeY)
        return std::nullopt;
    const std::int64_t ox = std::clamp(wantedX, rangeX->low, rangeX->high);
    const std::int64_t oy = std::clamp(wantedY, rangeY->low, rangeY->high);
    if (ox == 0 && oy == 0)
        return std::nullopt;
    return std::pair{int(ox), int(oy)};
}

}  // namespace

void DonorBandPool::add(double w, double u, double v, const std::uint16_t* pixel)
{
    weight += w;
    uSum += w * u;
    vSum += w * v;
    uuSum += w * u * u;
    uvSum += w * u * v;
    vvSum += w * v * v;
    for (int c = 0; c < 3; ++c) {
        const double z = pixel[c];
        zSums[c] += w * z;
        uzSums[c] += w * u * z;
        vzSums[c] += w * v * z;
        low[c] = std::min(low[c], z);
        high[c] = std::max(high[c], z);
    }
}

DonorGradientPlane donorGradientPlane(const DonorBandPool& pool, double r, double width)
{
    DonorGradientPlane plane;
    if (!(pool.weight > 0) || !(pool.inFrameWeight > 0))
        return plane;
    const double muU = pool.uSum / pool.weight, muV = pool.vSum / pool.weight;
    const double vu = pool.uuSum / pool.weight - muU * muU;
    const double vv = pool.vvSum / pool.weight - muV * muV;
    const double cuv = pool.uvSum / pool.weight - muU * muV;
    const double det = vu * vv - cuv * cuv;
    const double trace = vu + vv;
    const double lambda = (trace - std::sqrt(std::max(0.0, trace * trace - 4 * det))) / 2;
    const double spread = (pool.uuSum + pool.vvSum) / pool.weight / 2;
    if (!(spread > 0))
        return plane;
    const double confidence = clamp01((pool.weight / pool.inFrameWeight - 0.85) / 0.1)
                              * clamp01((lambda / spread - 0.5) * 4) * clamp01((0.0194 - r / width) / 0.0116);
    if (!(confidence > 0) || !(det > 0))
        return plane;
    plane.confidence = confidence;
    for (int c = 0; c < 3; ++c) {
        const double meanZ = pool.zSums[c] / pool.weight;
        const double cuz = pool.uzSums[c] / pool.weight - muU * meanZ;
        const double cvz = pool.vzSums[c] / pool.weight - muV * meanZ;
        double bu = (cuz * vv - cvz * cuv) / det;
        double bv = (cvz * vu - cuz * cuv) / det;
        const double a = std::clamp(meanZ - bu * muU - bv * muV, pool.low[c], pool.high[c]);
        const double headroom = std::min(a - pool.low[c], pool.high[c] - a);
        const double slope = 1.5 * std::sqrt(bu * bu + bv * bv);
        if (!(headroom >= slope)) {
            // Slopes that would carry the plane out of the band's range within 1.5 r are scaled
            // down (to none when the band leaves no headroom or the slope is not finite).
            const double scale = std::isfinite(slope) ? std::max(0.0, headroom) / slope : 0.0;
            bu = scale > 0 ? bu * scale : 0.0;
            bv = scale > 0 ? bv * scale : 0.0;
        }
        plane.a[c] = a;
        plane.bu[c] = bu;
        plane.bv[c] = bv;
    }
    return plane;
}

void bakeDonorSpot(const HealSpot& heal, std::uint16_t* rgba, int width, int height, DonorScratch& scratch)
{
    if (width < 1 || height < 1 || std::fabs(heal.x) > coordinateLimit || std::fabs(heal.y) > coordinateLimit
        || std::fabs(heal.radius) > coordinateLimit || !std::isfinite(heal.sourceDX) || !std::isfinite(heal.sourceDY))
        return;
    const double cx = heal.x * width, cy = heal.y * height, r = spotRadius(heal.radius, width);
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(r))
        return;
    const double l = 1.5 * r;
    const std::optional<std::pair<int, int>> offset = donorOffset(heal, cx, cy, r, l, width, height);
    if (!offset)
        return;
    const Spot spot{cx, cy, r, l, offset->first, offset->second};
    Pixels image{rgba, width, height};
    const Box whole{0, 0, width - 1, height - 1};
    const Box patch = boxAround(cx, cy, l, whole);
    if (patch.empty())
        return;

    // The cell grid: cells of G ≈ F / 4 pixels over the patch widened by the smoothing's reach.
    const double f = std::max(1.5, 1.1 * r);
    const int cell = std::max(1, int(f / 4));
    const int a = boxRadius(f / cell);
    const int margin = cell * (3 * a + 2);
    Grid grid;
    grid.region = {std::max(0, patch.x0 - margin), std::max(0, patch.y0 - margin), std::min(width - 1, patch.x1 + margin),
                   std::min(height - 1, patch.y1 + margin)};
    grid.cell = cell;
    grid.cols = (grid.region.x1 - grid.region.x0) / cell + 1;
    grid.rows = (grid.region.y1 - grid.region.y0) / cell + 1;
    const std::size_t cells = grid.cells();
    const Planes<double> targetSums{scratch.buffer<double>(targetSumSlot, 4 * cells), cells};
    const Planes<double> donorSums{scratch.buffer<double>(donorSumSlot, 4 * cells), cells};
    const Planes<float> target{scratch.buffer<float>(targetPlaneSlot, 4 * cells), cells};
    const Planes<float> donor{scratch.buffer<float>(donorPlaneSlot, 4 * cells), cells};
    double* step = scratch.buffer<double>(boxSlot, std::size_t(std::max(grid.cols, grid.rows)));

    // Neighbourhood planes: the cells' sums, then the spot's neighbourhood removed softly (weight
    // 1 inside r falling to 0 at l) from the target cell of each patch pixel and from the donor
    // cell that reads it, so a donor pixel on the spot is excluded as well.
    addCellSums(image, grid, 0, 0, targetSums);
    addCellSums(image, grid, spot.ox, spot.oy, donorSums);
    for (int y = patch.y0; y <= patch.y1; ++y)
        for (int x = patch.x0; x <= patch.x1; ++x) {
            const double hole = 1 - spot.ramp(spot.distance(x, y));
            if (!(hole > 0))
                continue;
            const std::uint16_t* pixel = image.at(x, y);
            targetSums.add(grid.index(x, y), pixel, -hole);
            if (grid.contains(x - spot.ox, y - spot.oy))
                donorSums.add(grid.index(x - spot.ox, y - spot.oy), pixel, -hole);
        }
    planesFromSums(targetSums, target, grid, a, step);
    planesFromSums(donorSums, donor, grid, a, step);

    // The level: outliers around the spot removed, then the band.
    const int subCell = cell > 3 ? cell / 4 : 1;
    double thresholds[3] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::infinity()};
    const CellInterpolation interpolation = CellInterpolation::make(grid, scratch);
    removeOutliers(spot, image, grid, interpolation, a, subCell, targetSums, target, scratch, step, thresholds);
    const DonorBandPool pool = gatherBand(spot, image, grid, interpolation, a, thresholds, targetSums, target, step);
    const DonorGradientPlane plane = donorGradientPlane(pool, r, width);

    // The blend: every candidate first (the donor read before any spot pixel changes), then the
    // feathered writes.
    double* candidates = scratch.buffer<double>(candidateSlot, 4 * patch.area());
    double detailSums[3] = {0, 0, 0};
    std::size_t detailCount = 0;
    std::size_t at = 0;
    for (int y = patch.y0; y <= patch.y1; ++y)
        for (int x = patch.x0; x <= patch.x1; ++x, at += 4) {
            const double d = spot.distance(x, y);
            if (!(d < l))
                continue;  // feather weight 0: neither written nor part of the mean detail
            const std::uint16_t* source = image.at(x + spot.ox, y + spot.oy);
            const LocalMean donorMean = localMean(donor, grid, interpolation, x, y);
            const LocalMean targetMean = localMean(target, grid, interpolation, x, y);
            const bool q = donorMean.valid && targetMean.valid;
            const double u = (x + 0.5 - cx) / r, v = (y + 0.5 - cy) / r;
            for (int c = 0; c < 3; ++c) {
                if (!q) {
                    candidates[at + std::size_t(c)] = source[c];
                    continue;
                }
                const double detail = source[c] - donorMean.value[c];
                const double level = targetMean.value[c]
                                     + plane.confidence
                                           * (plane.a[c] + plane.bu[c] * u + plane.bv[c] * v - targetMean.value[c]);
                candidates[at + std::size_t(c)] = level + detail;
                if (d <= r)
                    detailSums[c] += detail;
            }
            candidates[at + 3] = q ? 1 : 0;
            detailCount += q && d <= r;
        }
    double meanDetail[3] = {0, 0, 0};
    if (detailCount > 0)
        for (int c = 0; c < 3; ++c)
            meanDetail[c] = detailSums[c] / double(detailCount);

    at = 0;
    for (int y = patch.y0; y <= patch.y1; ++y)
        for (int x = patch.x0; x <= patch.x1; ++x, at += 4) {
            const double d = spot.distance(x, y);
            const double feather = clamp01((l - d) / std::max(0.000000001, l - r));
            if (!(feather > 0) || !(d < l))
                continue;
            std::uint16_t* pixel = image.at(x, y);
            for (int c = 0; c < 3; ++c) {
                const double value = feather * (candidates[at + std::size_t(c)] - candidates[at + 3] * meanDetail[c])
                                     + (1 - feather) * pixel[c];
                const double clipped = value > 0 ? (value < 65535 ? value : 65535.0) : 0.0;  // NaN gives 0
                pixel[c] = std::uint16_t(std::floor(clipped + 0.5));
            }
        }
}

}  // namespace brisane
