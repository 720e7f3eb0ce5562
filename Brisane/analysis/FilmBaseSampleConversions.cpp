/*
 * Converts film-base samples between their stored form and the forms the analysis takes, and tests
 * stored values by way of the same conversion. A converted sample carries no marker, so nothing in
 * it shows that the matrix was applied and a second conversion would go unnoticed.
 */
#include "Brisane/analysis/FilmBaseSampleConversions.h"

#include <algorithm>
#include <cmath>

#include "Brisane/analysis/NegativeColorMatrices.h"
#include "Brisane/engine/EngineColorStatics.h"

namespace brisane {

std::array<double, 3> negativeColorSpaceValues(const FilmBaseSample& sample)
{
    return applyMatrix(linearSRGBToDisplayP3(), sample.red, sample.green, sample.blue);
}

FilmBaseSample negativeColorSpaceSample(const FilmBaseSample& sample)
{
    auto values = negativeColorSpaceValues(sample);
    return FilmBaseSample{sample.normalizedRect, values[0], values[1], values[2], std::nullopt};
}

FilmBaseSample forFilmTypeDetector(const FilmBaseSample& sample)
{
    // The finite test comes first because std::clamp passes NaN through and would turn infinity
    // into 1, not 0.
    auto unit = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
    return FilmBaseSample{sample.normalizedRect, unit(sample.red), unit(sample.green), unit(sample.blue),
                          std::nullopt};
}

bool storedValuesAreValid(const FilmBaseSample& sample)
{
    const std::array<double, 3> values{sample.red, sample.green, sample.blue};
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    auto strictlyInside = [](double v, double low, double high) { return v > low && v < high; };
    if (sample.measuredColorSpace) {
        if (*sample.measuredColorSpace != FilmBaseSample::negativeColorSpaceMarker)
            return false;
        // Linear sRGB components of a saturated P3 colour can fall below 0 or above 1, hence the
        // wider range here.
        for (double v : values)
            if (!strictlyInside(v, -0.5, 1.5))
                return false;
        for (double v : negativeColorSpaceValues(sample))
            if (!strictlyInside(v, 0.0, 1.0))
                return false;
        return true;
    }
    for (double v : values)
        if (!strictlyInside(v, 0.0, 1.0))
            return false;
    return true;
}

}  // namespace brisane
