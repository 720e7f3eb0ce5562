#pragma once

#include <vector>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/engine/pipeline/PixelBuffer.h"
#include "Brisane/engine/pipeline/Render.h"
#include "Brisane/engine/pipeline/RenderImage.h"
#include "Brisane/engine/pipeline/Rgba.h"
#include "Brisane/platform/ColorSpace.h"
#include "Brisane/platform/Image.h"
#include "Brisane/platform/ImageMat.h"
#include "tests/engine/EngineTestImages.h"

namespace brisane::test {

// A float RGB bitmap whose every pixel is `color`, tagged with `space` (linear spaces keep the
// values as the engine sees them).
inline Image uniformBitmap(int width, int height, std::array<float, 3> color,
                           ColorSpace space = ColorSpace::linearSRGB())
{
    cv::Mat mat(height, width, CV_32FC3, cv::Scalar(color[0], color[1], color[2]));
    return makeImage(std::move(mat), std::move(space));
}

// A float RGB bitmap from rows listed top first.
inline Image bitmapOf(int width, int height, const std::vector<std::array<float, 3>>& topDown,
                      ColorSpace space = ColorSpace::linearSRGB())
{
    cv::Mat mat(height, width, CV_32FC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto& p = topDown[std::size_t(y * width + x)];
            mat.at<cv::Vec3f>(y, x) = {p[0], p[1], p[2]};
        }
    return makeImage(std::move(mat), std::move(space));
}

// The working-space pixel of an image at bitmap position (x, row) counted from the top.
inline Rgba workingPixel(const RenderImage& image, int x, int rowFromTop)
{
    const PixelRect& e = image.extent();
    const int y = e.maxY() - 1 - rowFromTop;
    PixelBuffer buffer = render(image, PixelRect{e.x + x, y, 1, 1});
    const float* p = buffer.pixel(e.x + x, y);
    return {p[0], p[1], p[2], p[3]};
}

inline NegativeAutoAnalysis::ChannelPoints points(double tWhite, double tBase,
                                                  std::optional<double> gamma = std::nullopt)
{
    NegativeAutoAnalysis::ChannelPoints p;
    p.tWhite = tWhite;
    p.tBase = tBase;
    p.gammaOverride = gamma;
    return p;
}

// An analysis that classified the frame as `classification`, with the same points on every
// channel unless changed.
inline NegativeAutoAnalysis analysisWith(QSFilmTypeClassification classification,
                                         NegativeAutoAnalysis::ChannelPoints all = points(0.05, 0.8))
{
    NegativeAutoAnalysis analysis;
    analysis.filmTypeDetection.classification = classification;
    analysis.luminance = all;
    analysis.red = all;
    analysis.green = all;
    analysis.blue = all;
    return analysis;
}

}  // namespace brisane::test
