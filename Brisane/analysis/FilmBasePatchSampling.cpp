/*
 * Turns a normalised rectangle into pixel bounds, renders that crop at a reduced size and takes
 * one median per channel in linear light. The size is tested before anything is drawn, clipping is
 * counted while the pixels are read, and evenness and density come from the sorted channels. The
 * first failing test throws, so a sample is returned only when all have passed.
 */
#include "Brisane/analysis/FilmBasePatchSampling.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Brisane/analysis/AnalysisPixels.h"
#include "Brisane/analysis/NegativeColorMatrices.h"
#include "Brisane/analysis/QSFilmBaseSampleError.h"
#include "Brisane/engine/EngineColorStatics.h"
#include "Brisane/engine/EngineError.h"
#include "Brisane/engine/EngineNumerics.h"

namespace brisane {

FilmBaseSample measureFilmBasePatch(const AnalysisSource& source, const CGRectCodable& normalizedRect)
{
    using Error = QSFilmBaseSampleError;
    const Rect r = normalizedRect.rect().standardized().intersection(Rect{0, 0, 1, 1});
    // The negated comparisons also reject a NaN width or height, which `<= 0` would let through.
    if (r.isNull() || !(r.width > 0) || !(r.height > 0))
        throw Error(Error::Case::rectangleTooSmall);

    const double W = source.width();
    const double H = source.height();
    // Rounding outward keeps pixels that are only partly covered: with W = 1000, x from 0.1004 to
    // 0.1075 gives 100 and 108, just the 8 pixels needed.
    const int x0 = static_cast<int>(std::max(std::floor(r.minX() * W), 0.0));
    const int y0 = static_cast<int>(std::max(std::floor(r.minY() * H), 0.0));
    const int x1 = static_cast<int>(std::min(std::ceil(r.maxX() * W), W));
    const int y1 = static_cast<int>(std::min(std::ceil(r.maxY() * H), H));
    if (x1 - x0 < 8 || y1 - y0 < 8)
        throw Error(Error::Case::rectangleTooSmall);

    const int cw = x1 - x0;
    const int ch = y1 - y0;
    const RasterSize size = analysisRasterSize(cw, ch, 192.0, 8);
    const std::optional<AnalysisRaster> patch =
        source.cropped(x0, y0, cw, ch).render(size.width, size.height, NamedColorSpace::displayP3);
    if (!patch)
        throw EngineError(EngineError::Case::analysisFailed);

    std::vector<double> red, green, blue;
    long long clipped = 0;
    for (int y = 0; y < patch->height; ++y)
        for (int x = 0; x < patch->width; ++x) {
            const std::uint16_t* p = patch->pixel(x, y);
            if (!isValidPixel(p))
                ++clipped;
            red.push_back(linearOfSample(p[0]));
            green.push_back(linearOfSample(p[1]));
            blue.push_back(linearOfSample(p[2]));
        }
    if (static_cast<double>(clipped) / (static_cast<double>(size.width) * size.height) > 0.05)
        throw Error(Error::Case::clipped);

    std::array<double, 3> medians{};
    double unevenness = 0.0;
    std::size_t c = 0;
    for (std::vector<double>* values : {&red, &green, &blue}) {
        std::sort(values->begin(), values->end());
        const double median = sortedPercentile(*values, 0.5);
        const double p10 = sortedPercentile(*values, 0.1);
        const double p90 = sortedPercentile(*values, 0.9);
        medians[c++] = median;
        // The worst channel decides. With median 0.40, p10 0.37 and p90 0.43 the spread is 0.15
        // and passes; the 0.02 floor keeps a nearly black channel from dividing by almost nothing.
        unevenness = std::max(unevenness, (p90 - p10) / std::max(median, 0.02));
    }
    if (unevenness > 0.2)
        throw Error(Error::Case::uneven);
    if (luminanceOf(medians[0], medians[1], medians[2]) < 0.06)
        throw Error(Error::Case::tooDense);

    const auto stored = applyMatrix(displayP3ToLinearSRGB(), medians[0], medians[1], medians[2]);
    // The rectangle stored is the one cut to 0…1, not the caller's.
    return FilmBaseSample{CGRectCodable(r), stored[0], stored[1], stored[2],
                          std::string(FilmBaseSample::negativeColorSpaceMarker)};
}

}  // namespace brisane
