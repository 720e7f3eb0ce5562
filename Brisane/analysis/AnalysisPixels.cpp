#include "Brisane/analysis/AnalysisPixels.h"

#include <algorithm>
#include <cmath>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

namespace brisane {

double linearOfSample(std::uint16_t sample)
{
    // 65,536 powers, over a millisecond on one processor, which the first analysis of a run
    // waits for: worked out in bands on the processors. Isolated: a thread waiting for the bands
    // must not pick up other work that reads samples and waits for this very initialisation.
    static const std::vector<double> table = tbb::this_task_arena::isolate([] {
        std::vector<double> values(65536);
        tbb::parallel_for(tbb::blocked_range<int>(0, 65536, 4096), [&](const tbb::blocked_range<int>& samples) {
            for (int s = samples.begin(); s != samples.end(); ++s) {
                double v = s / 65535.0;
                values[static_cast<std::size_t>(s)] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            }
        });
        return values;
    });
    return table[sample];
}

double percentile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0.0;
    const double n = static_cast<double>(values.size());
    double position = std::trunc(q * (n - 1.0));
    if (!(position >= 0.0))
        position = 0.0;
    const std::size_t index = std::min(static_cast<std::size_t>(std::min(position, n - 1.0)), values.size() - 1);
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index), values.end());
    return values[index];
}

double logRatio(double a, double b)
{
    return std::log2(std::max(a, 1e-6) / std::max(b, 1e-6));
}

QSFilmTypePixel filmTypePixel(const AnalysisRaster& raster, int x, int y)
{
    const std::uint16_t* p = raster.pixel(x, y);
    QSFilmTypePixel pixel;
    pixel.x = x;
    pixel.y = y;
    pixel.red = linearOfSample(p[0]);
    pixel.green = linearOfSample(p[1]);
    pixel.blue = linearOfSample(p[2]);
    pixel.luminance = luminanceOf(pixel.red, pixel.green, pixel.blue);
    pixel.logRedGreen = logRatio(pixel.red, pixel.green);
    pixel.logBlueGreen = logRatio(pixel.blue, pixel.green);
    return pixel;
}

RasterArea rasterArea(int width, int height, double edgeFraction)
{
    // The callers hand in clamped fractions; anything outside 0…1 (or not a number) is held
    // there so that the area never reaches outside the raster.
    edgeFraction = edgeFraction > 0.0 ? std::min(edgeFraction, 1.0) : 0.0;
    const int mx = static_cast<int>(std::trunc(edgeFraction * width));
    const int my = static_cast<int>(std::trunc(edgeFraction * height));
    return {mx, my, width - mx, height - my};
}

}  // namespace brisane
