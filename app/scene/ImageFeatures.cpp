#include "app/scene/ImageFeatures.h"

#include <opencv2/core.hpp>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "Brisane/platform/ImageDrawing.h"
#include "app/scene/RVSceneAnalysisError.h"
#include "app/scene/SceneProxy.h"

namespace quessel::RVSceneAnalysis {

namespace {

// ln 2⁻¹²: the logLuma of every luma at or below 2⁻¹², so that black has a finite floor.
constexpr float logLumaFloor = -8.317766f;
constexpr float lumaFloor = 0.00024414063f;  // 2⁻¹²

struct RGB {
    float r, g, b;
};

RGB pixelAt(const cv::Mat& bitmap, int x, int y)
{
    const std::uint8_t* p = bitmap.ptr<std::uint8_t>(y) + 4 * x;
    return {float(p[0]) / 255.0f, float(p[1]) / 255.0f, float(p[2]) / 255.0f};
}

float lumaOf(RGB c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

float logLumaOf(float luma) { return luma <= lumaFloor ? logLumaFloor : std::log(luma); }

// The point features of one pixel.
void writePointFeatures(RVSceneImageFeatures& f, std::size_t i, RGB c)
{
    const float luma = lumaOf(c);
    f.luma[i] = luma;
    f.logLuma[i] = logLumaOf(luma);
    const float sum = c.r + c.g + c.b;
    if (sum > 1e-4f) {
        f.chromaR[i] = c.r / sum;
        f.chromaG[i] = c.g / sum;
        f.chromaB[i] = c.b / sum;
    } else {
        f.chromaR[i] = f.chromaG[i] = f.chromaB[i] = 1.0f / 3.0f;
    }
    const float highest = std::max({c.r, c.g, c.b}), lowest = std::min({c.r, c.g, c.b});
    f.saturation[i] = highest > 1e-4f ? (highest - lowest) / highest : 0.0f;
}

// Sobel gradient and local texture of logLuma at an interior pixel; `above`, `row` and `below`
// are the logLuma values of three whole rows, x the column.
void writeNeighbourhoodFeatures(RVSceneImageFeatures& f, std::size_t i, const float* above, const float* row,
                                const float* below, int x)
{
    const float gx = (above[x + 1] + 2 * row[x + 1] + below[x + 1]) - (above[x - 1] + 2 * row[x - 1] + below[x - 1]);
    const float gy = (below[x - 1] + 2 * below[x] + below[x + 1]) - (above[x - 1] + 2 * above[x] + above[x + 1]);
    f.gradientMagnitude[i] = std::min(std::sqrt(gx * gx + gy * gy) * 0.125f, 1.0f);
    const float centre = row[x];
    float differences = 0;
    for (const float* r : {above, row, below})
        for (int dx = -1; dx <= 1; ++dx)
            differences += std::fabs(r[x + dx] - centre);
    f.localTexture[i] = std::min(differences / 9.0f, 1.0f);
}

cv::Mat drawnBitmap(const brisane::Image& image, int width, int height)
{
    try {
        return brisane::drawImagePixels(image,
                                        {width, height, brisane::PixelDepth::uint8, brisane::ColorSpace::sRGB()},
                                        brisane::DrawingInterpolation::medium);
    } catch (const std::exception&) {
        throw RVSceneAnalysisError(RVSceneAnalysisError::Case::bufferConversionFailed);
    }
}

// A record of the grid's size whose planes the pass below fills. Fresh memory costs a page fault
// a page, and on some machines a fault costs as much as computing the features of the pixels in
// it: the eight planes are allocated side by side, so their faults are taken in parallel.
RVSceneImageFeatures recordOfSize(int width, int height)
{
    RVSceneImageFeatures f;
    f.width = width;
    f.height = height;
    const std::array planes = {&f.luma,    &f.logLuma,    &f.chromaR,           &f.chromaG,
                               &f.chromaB, &f.saturation, &f.gradientMagnitude, &f.localTexture};
    const std::size_t n = std::size_t(width) * std::size_t(height);
    tbb::parallel_for(std::size_t(0), planes.size(), [&](std::size_t k) { planes[k]->resize(n); });
    return f;
}

}  // namespace

RVSceneImageFeatures imageFeatures(const brisane::Image& image)
{
    if (image.isNull())
        throw RVSceneAnalysisError(RVSceneAnalysisError::Case::bufferConversionFailed);
    const SceneProxySize grid = sceneAnalysisProxySize(image);
    const int width = int(grid.width), height = int(grid.height);
    const cv::Mat bitmap = drawnBitmap(image, width, height);

    RVSceneImageFeatures f = recordOfSize(width, height);
    const bool hasInterior = width > 2 && height > 2;
    // One pass over bands of rows. A band works out the logLuma of its rows and of one halo row
    // above and below into scratch of its own, so that the neighbourhood features never wait for
    // another band's rows.
    tbb::parallel_for(tbb::blocked_range<int>(0, height, 16), [&](const tbb::blocked_range<int>& band) {
        const int first = std::max(band.begin() - 1, 0), last = std::min(band.end() + 1, height);
        std::vector<float> logLumaRows(std::size_t(last - first) * std::size_t(width));
        for (int y = first; y < last; ++y) {
            float* scratch = logLumaRows.data() + std::size_t(y - first) * std::size_t(width);
            for (int x = 0; x < width; ++x) {
                const RGB c = pixelAt(bitmap, x, y);
                scratch[x] = logLumaOf(lumaOf(c));
                if (y >= band.begin() && y < band.end())
                    writePointFeatures(f, std::size_t(y) * std::size_t(width) + std::size_t(x), c);
            }
        }
        if (!hasInterior)
            return;
        for (int y = std::max(band.begin(), 1); y < std::min(band.end(), height - 1); ++y) {
            const float* row = logLumaRows.data() + std::size_t(y - first) * std::size_t(width);
            for (int x = 1; x < width - 1; ++x)
                writeNeighbourhoodFeatures(f, std::size_t(y) * std::size_t(width) + std::size_t(x), row - width, row,
                                           row + width, x);
        }
    });
    return f;
}

}  // namespace quessel::RVSceneAnalysis
