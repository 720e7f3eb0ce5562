/*
 * Measures colour conversion matrices by sending three probe pixels through the engine's own
 * colour matching, and folds one of them into luminance weights. Each cached getter fills a
 * function-local static on its first call, so that call pays for the work and later ones read the
 * same array. A failed measurement is kept too: the fallback numbers stay in the static and no
 * later call tries again.
 */
#include "Brisane/engine/EngineColorStatics.h"

#include <cmath>

#include "Brisane/engine/filters/ColorMatching.h"
#include "Brisane/engine/pipeline/Render.h"
#include "Brisane/engine/pipeline/SourceImage.h"

namespace brisane {

std::array<double, 9> colorSpaceConversionMatrix(NamedColorSpace from, NamedColorSpace to,
                                                 const std::array<double, 9>& fallback)
{
    try {
        auto buffer = std::make_shared<PixelBuffer>(PixelRect{0, 0, 3, 1});
        for (int j = 0; j < 3; ++j) {
            float* p = buffer->pixel(j, 0);
            // The read-back doubles this half intensity: an output of 0.41 becomes the entry 0.82.
            // The other two colours are not written, so the probe relies on them starting at zero.
            p[j] = 0.5f;
            p[3] = 1;
        }
        RenderImage image = colorMatchedFromWorkingSpace(colorMatchedToWorkingSpace(imageFromBuffer(buffer), from), to);
        PixelBuffer out = render(image, PixelRect{0, 0, 3, 1});
        std::array<double, 9> m{};
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                double v = 2.0 * out.pixel(j, 0)[i];
                if (!std::isfinite(v))
                    return fallback;
                m[std::size_t(i * 3 + j)] = v;
            }
        return m;
    } catch (...) {
        // Anything thrown while rendering ends here, so the static initialisers below still get a
        // usable matrix.
        return fallback;
    }
}

const std::array<double, 9>& linearSRGBToDisplayP3()
{
    static const std::array<double, 9> matrix = colorSpaceConversionMatrix(
        NamedColorSpace::linearSRGB, NamedColorSpace::linearDisplayP3,
        {0.8224621, 0.177538, 0.0, 0.0331941, 0.9668058, 0.0, 0.0170827, 0.0723974, 0.9105199});
    return matrix;
}

const std::array<double, 9>& displayP3ToLinearSRGB()
{
    static const std::array<double, 9> matrix = colorSpaceConversionMatrix(
        NamedColorSpace::linearDisplayP3, NamedColorSpace::linearSRGB,
        {1.2249401, -0.2249404, 0.0, -0.0420569, 1.0420571, 0.0, -0.0196376, -0.0786361, 1.0982735});
    return matrix;
}

std::array<double, 3> negativeLuminanceWeights()
{
    const auto& m = linearSRGBToDisplayP3();
    std::array<double, 3> w{};
    // Each weight is a column of the matrix dotted with the luminance factors. With the fallback
    // matrix, red gives 0.2126 · 0.8224621 + 0.7152 · 0.0331941 + 0.0722 · 0.0170827 ≈ 0.1998.
    for (std::size_t j = 0; j < 3; ++j)
        w[j] = 0.2126 * m[j] + 0.7152 * m[3 + j] + 0.0722 * m[6 + j];
    return w;
}

const std::array<double, 3>& workingLuminanceWeights()
{
    static const std::array<double, 3> weights = negativeLuminanceWeights();
    return weights;
}

}  // namespace brisane
