#include "Brisane/analysis/ImageChromaStatistics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <tuple>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>

#include "Brisane/platform/HugePageAdvice.h"

namespace brisane {

namespace {

// The valid pixels of an area in pixel order, as filmTypePixel describes them, one list per
// quantity (the statistics read a few of them, mostly whole): far less memory to write than
// one list of pixels, whose fresh pages cost more than the arithmetic here.
struct ValidPixels {
    std::vector<int> x;
    std::vector<int> y;
    std::vector<double> green;
    std::vector<double> luminance;
    std::vector<double> logRedGreen;
    std::vector<double> logBlueGreen;

    std::size_t size() const { return x.size(); }
};

ValidPixels validPixels(const AnalysisRaster& raster, const RasterArea& area, long long* asymmetric)
{
    ValidPixels pixels;
    // Room for every pixel of the area at once: growing a list copies it and touches fresh
    // memory at every step.
    const auto room = static_cast<std::size_t>(area.pixelCount());
    pixels.x.reserve(room);
    pixels.y.reserve(room);
    for (std::vector<double>* values :
         {&pixels.green, &pixels.luminance, &pixels.logRedGreen, &pixels.logBlueGreen})
        reserveOnHugePages(*values, room);
    for (int y = area.minY; y < area.maxY; ++y)
        for (int x = area.minX; x < area.maxX; ++x) {
            const std::uint16_t* p = raster.pixel(x, y);
            if (isValidPixel(p)) {
                const QSFilmTypePixel pixel = filmTypePixel(raster, x, y);
                pixels.x.push_back(x);
                pixels.y.push_back(y);
                pixels.green.push_back(pixel.green);
                pixels.luminance.push_back(pixel.luminance);
                pixels.logRedGreen.push_back(pixel.logRedGreen);
                pixels.logBlueGreen.push_back(pixel.logBlueGreen);
            } else if (asymmetric && !isUniformlyClipped(p)) {
                ++*asymmetric;
            }
        }
    return pixels;
}

// coherentChroma for `n` pixels whose place is `at(i)` (x, y).
template <class Place>
std::pair<double, double> coherentChromaAt(std::size_t n, Place at, const std::vector<double>& distances, int width,
                                           int height)
{
    if (n == 0 || n != distances.size() || width <= 2 || height <= 2)
        return {0.0, 0.0};
    // Distance of every marked cell; negative for unmarked cells.
    std::vector<double> grid(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), -1.0);
    for (std::size_t i = 0; i < n; ++i) {
        const auto [x, y] = at(i);
        if (distances[i] >= 0.2 && x >= 0 && x < width && y >= 0 && y < height)
            grid[static_cast<std::size_t>(y) * width + x] = distances[i];
    }
    auto marked = [&](int x, int y) { return grid[static_cast<std::size_t>(y) * width + x] >= 0.2; };
    long long coherent = 0;
    double strength = 0.0;
    for (int y = 1; y <= height - 2; ++y)
        for (int x = 1; x <= width - 2; ++x) {
            if (!marked(x, y))
                continue;
            bool all = true;
            for (int dy = -1; dy <= 1 && all; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if ((dx != 0 || dy != 0) && !marked(x + dx, y + dy)) {
                        all = false;
                        break;
                    }
            if (all) {
                ++coherent;
                strength += std::max(grid[static_cast<std::size_t>(y) * width + x] - 0.2, 0.0);
            }
        }
    const double count = static_cast<double>(n);
    return {static_cast<double>(coherent) / count, strength / count};
}

}  // namespace

std::pair<double, double> coherentChroma(const std::vector<QSFilmTypePixel>& pixels,
                                         const std::vector<double>& distances, int width, int height)
{
    return coherentChromaAt(
        pixels.size(), [&](std::size_t i) { return std::pair{pixels[i].x, pixels[i].y}; }, distances, width, height);
}

QSFilmTypeImageStatistics imageChromaStatistics(const AnalysisRaster& raster, double edgeFraction)
{
    const RasterArea area = rasterArea(raster.width, raster.height, edgeFraction);
    long long asymmetric = 0;
    const ValidPixels pixels = validPixels(raster, area, &asymmetric);
    const std::size_t n = pixels.size();

    QSFilmTypeImageStatistics statistics;
    if (n >= 128) {
        const std::vector<double>& rg = pixels.logRedGreen;
        const std::vector<double>& bg = pixels.logBlueGreen;
        // The steps below are independent within each: they are worked out on the processors
        // (the film type waits for these statistics), each value as it would be one by one.
        std::vector<double> global(n);
        // The pixels in the order of their luminance; pixels of equal luminance in pixel order.
        std::vector<std::size_t> order;
        tbb::parallel_invoke(
            [&] {
                double mrg = 0.0, mbg = 0.0;
                tbb::parallel_invoke([&] { mrg = percentile(rg, 0.5); }, [&] { mbg = percentile(bg, 0.5); });
                tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 4096),
                                  [&](const tbb::blocked_range<std::size_t>& range) {
                                      for (std::size_t i = range.begin(); i != range.end(); ++i)
                                          global[i] = std::hypot(rg[i] - mrg, bg[i] - mbg);
                                  });
            },
            [&] { order = ascendingOrder(pixels.luminance); });

        // Luminance bands: removing each band's centre removes the cast that the film and the
        // decoder give every density, leaving only spatial colour variation.
        const std::size_t bands = std::min<std::size_t>(n, 2048) / 128;
        std::vector<double> local(n);
        tbb::parallel_for(std::size_t{0}, bands, [&](std::size_t k) {
            const std::size_t begin = k * n / bands;
            const std::size_t end = (k + 1) * n / bands;
            std::vector<double> bandRG, bandBG;
            bandRG.reserve(end - begin);
            bandBG.reserve(end - begin);
            for (std::size_t position = begin; position < end; ++position) {
                bandRG.push_back(rg[order[position]]);
                bandBG.push_back(bg[order[position]]);
            }
            const QSFilmTypeChromaCenter centre{percentile(std::move(bandRG), 0.5), percentile(std::move(bandBG), 0.5)};
            for (std::size_t position = begin; position < end; ++position) {
                const std::size_t i = order[position];
                local[i] = std::hypot(rg[i] - centre.logRedGreen, bg[i] - centre.logBlueGreen);
            }
        });

        auto at = [&](std::size_t i) { return std::pair{pixels.x[i], pixels.y[i]}; };
        tbb::parallel_invoke(
            [&] {
                std::tie(statistics.coherentChromaFraction, statistics.coherentChromaStrength) =
                    coherentChromaAt(n, at, local, raster.width, raster.height);
            },
            [&] {
                std::tie(statistics.globalCoherentChromaFraction, statistics.globalCoherentChromaStrength) =
                    coherentChromaAt(n, at, global, raster.width, raster.height);
            },
            [&] { statistics.chromaDispersion = percentile(local, 0.75); },
            [&] { statistics.chromaHighDispersion = percentile(local, 0.9); },
            [&] { statistics.globalChromaDispersion = percentile(global, 0.75); },
            [&] { statistics.globalChromaHighDispersion = percentile(global, 0.9); });
    }
    const double counted = static_cast<double>(std::max<long long>(area.pixelCount(), 1));
    statistics.asymmetricClippingFraction = static_cast<double>(asymmetric) / counted;
    statistics.validPixelFraction = static_cast<double>(n) / counted;
    statistics.validPixelCount = static_cast<int>(n);
    return statistics;
}

std::vector<std::size_t> ascendingOrder(const std::vector<double>& values)
{
    // The bits of a double that is not below zero rise with its value (+0 for a zero of either
    // sign): sorted by them a byte at a time from the lowest, each pass keeping the order of
    // the one before, which starts as the order of place. Bytes that every value shares are
    // passed over.
    const std::size_t n = values.size();
    std::vector<std::uint64_t> keys(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double v = values[i] == 0.0 ? 0.0 : values[i];
        std::memcpy(&keys[i], &v, sizeof v);
    }
    std::vector<std::size_t> order(n), sorted(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    for (int shift = 0; shift < 64; shift += 8) {
        std::array<std::size_t, 257> start{};
        for (const std::uint64_t key : keys)
            ++start[((key >> shift) & 0xff) + 1];
        if (std::find(start.begin(), start.end(), n) != start.end())
            continue;
        for (std::size_t b = 1; b < start.size(); ++b)
            start[b] += start[b - 1];
        for (const std::size_t i : order)
            sorted[start[(keys[i] >> shift) & 0xff]++] = i;
        order.swap(sorted);
    }
    return order;
}

std::array<double, 3> clearEndEstimate(const AnalysisRaster& raster, double edgeFraction)
{
    const RasterArea area = rasterArea(raster.width, raster.height, edgeFraction);
    const ValidPixels pixels = validPixels(raster, area, nullptr);
    if (pixels.size() == 0)
        return {0.0, 0.0, 0.0};
    const double l99 = percentile(pixels.luminance, 0.99);
    std::vector<double> green, rg, bg;
    for (std::size_t i = 0; i < pixels.size(); ++i)
        if (pixels.luminance[i] >= l99) {
            green.push_back(pixels.green[i]);
            rg.push_back(pixels.logRedGreen[i]);
            bg.push_back(pixels.logBlueGreen[i]);
        }
    const double g = percentile(std::move(green), 0.5);
    const double mrg = percentile(std::move(rg), 0.5);
    const double mbg = percentile(std::move(bg), 0.5);
    return {g * std::exp2(mrg), g, g * std::exp2(mbg)};
}

}  // namespace brisane
