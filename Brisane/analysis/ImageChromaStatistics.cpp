#include "Brisane/analysis/ImageChromaStatistics.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>

#include "Brisane/analysis/HugePageAdvice.h"

namespace brisane {

namespace {

std::vector<QSFilmTypePixel> validPixels(const AnalysisRaster& raster, const RasterArea& area, long long* asymmetric)
{
    std::vector<QSFilmTypePixel> pixels;
    // Room for every pixel of the area at once: growing the list copies it and touches fresh
    // memory at every step.
    reserveOnHugePages(pixels, static_cast<std::size_t>(area.pixelCount()));
    for (int y = area.minY; y < area.maxY; ++y)
        for (int x = area.minX; x < area.maxX; ++x) {
            const std::uint16_t* p = raster.pixel(x, y);
            if (isValidPixel(p))
                pixels.push_back(filmTypePixel(raster, x, y));
            else if (asymmetric && !isUniformlyClipped(p))
                ++*asymmetric;
        }
    return pixels;
}

template <class Field>
std::vector<double> field(const std::vector<QSFilmTypePixel>& pixels, Field f)
{
    std::vector<double> values;
    values.reserve(pixels.size());
    for (const QSFilmTypePixel& pixel : pixels)
        values.push_back(f(pixel));
    return values;
}

}  // namespace

std::pair<double, double> coherentChroma(const std::vector<QSFilmTypePixel>& pixels,
                                         const std::vector<double>& distances, int width, int height)
{
    if (pixels.empty() || pixels.size() != distances.size() || width <= 2 || height <= 2)
        return {0.0, 0.0};
    // Distance of every marked cell; negative for unmarked cells.
    std::vector<double> grid(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), -1.0);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const QSFilmTypePixel& p = pixels[i];
        if (distances[i] >= 0.2 && p.x >= 0 && p.x < width && p.y >= 0 && p.y < height)
            grid[static_cast<std::size_t>(p.y) * width + p.x] = distances[i];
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
    const double n = static_cast<double>(pixels.size());
    return {static_cast<double>(coherent) / n, strength / n};
}

QSFilmTypeImageStatistics imageChromaStatistics(const AnalysisRaster& raster, double edgeFraction)
{
    const RasterArea area = rasterArea(raster.width, raster.height, edgeFraction);
    long long asymmetric = 0;
    const std::vector<QSFilmTypePixel> pixels = validPixels(raster, area, &asymmetric);
    const std::size_t n = pixels.size();

    QSFilmTypeImageStatistics statistics;
    if (n >= 128) {
        const std::vector<double> rg = field(pixels, [](const QSFilmTypePixel& p) { return p.logRedGreen; });
        const std::vector<double> bg = field(pixels, [](const QSFilmTypePixel& p) { return p.logBlueGreen; });
        const double mrg = percentile(rg, 0.5);
        const double mbg = percentile(bg, 0.5);
        std::vector<double> global(n);
        for (std::size_t i = 0; i < n; ++i)
            global[i] = std::hypot(rg[i] - mrg, bg[i] - mbg);

        // Luminance bands: removing each band's centre removes the cast that the film and the
        // decoder give every density, leaving only spatial colour variation.
        std::vector<std::size_t> order(n);
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return pixels[a].luminance < pixels[b].luminance;
        });
        const std::size_t bands = std::min<std::size_t>(n, 2048) / 128;
        std::vector<double> local(n);
        for (std::size_t k = 0; k < bands; ++k) {
            const std::size_t begin = k * n / bands;
            const std::size_t end = (k + 1) * n / bands;
            std::vector<double> bandRG, bandBG;
            for (std::size_t position = begin; position < end; ++position) {
                bandRG.push_back(rg[order[position]]);
                bandBG.push_back(bg[order[position]]);
            }
            const QSFilmTypeChromaCenter centre{percentile(std::move(bandRG), 0.5), percentile(std::move(bandBG), 0.5)};
            for (std::size_t position = begin; position < end; ++position) {
                const std::size_t i = order[position];
                local[i] = std::hypot(rg[i] - centre.logRedGreen, bg[i] - centre.logBlueGreen);
            }
        }

        std::tie(statistics.coherentChromaFraction, statistics.coherentChromaStrength) =
            coherentChroma(pixels, local, raster.width, raster.height);
        std::tie(statistics.globalCoherentChromaFraction, statistics.globalCoherentChromaStrength) =
            coherentChroma(pixels, global, raster.width, raster.height);
        statistics.chromaDispersion = percentile(local, 0.75);
        statistics.chromaHighDispersion = percentile(local, 0.9);
        statistics.globalChromaDispersion = percentile(global, 0.75);
        statistics.globalChromaHighDispersion = percentile(global, 0.9);
    }
    const double counted = static_cast<double>(std::max<long long>(area.pixelCount(), 1));
    statistics.asymmetricClippingFraction = static_cast<double>(asymmetric) / counted;
    statistics.validPixelFraction = static_cast<double>(n) / counted;
    statistics.validPixelCount = static_cast<int>(n);
    return statistics;
}

std::array<double, 3> clearEndEstimate(const AnalysisRaster& raster, double edgeFraction)
{
    const RasterArea area = rasterArea(raster.width, raster.height, edgeFraction);
    const std::vector<QSFilmTypePixel> pixels = validPixels(raster, area, nullptr);
    if (pixels.empty())
        return {0.0, 0.0, 0.0};
    const double l99 = percentile(field(pixels, [](const QSFilmTypePixel& p) { return p.luminance; }), 0.99);
    std::vector<QSFilmTypePixel> clearest;
    for (const QSFilmTypePixel& p : pixels)
        if (p.luminance >= l99)
            clearest.push_back(p);
    const double g = percentile(field(clearest, [](const QSFilmTypePixel& p) { return p.green; }), 0.5);
    const double mrg = percentile(field(clearest, [](const QSFilmTypePixel& p) { return p.logRedGreen; }), 0.5);
    const double mbg = percentile(field(clearest, [](const QSFilmTypePixel& p) { return p.logBlueGreen; }), 0.5);
    return {g * std::exp2(mrg), g, g * std::exp2(mbg)};
}

}  // namespace brisane
