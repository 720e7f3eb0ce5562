#pragma once

#include <array>

#include "Brisane/model/FilmBaseSample.h"

namespace brisane {

// How a stored film-base sample is read by the analysis. A sample measured by the film-base
// sampler holds extended linear sRGB values and the marker "display-p3".

// The linear-sRGB-to-negative matrix applied to the sample's red, green and blue (whatever
// its measuredColorSpace says).
std::array<double, 3> negativeColorSpaceValues(const FilmBaseSample& sample);
// The same rectangle with the values in the negative colour space and no measuredColorSpace.
FilmBaseSample negativeColorSpaceSample(const FilmBaseSample& sample);
// The same rectangle with each value clamped to 0…1 (not finite: 0), no measuredColorSpace
// and no colour conversion: the form the film-type detector takes.
FilmBaseSample forFilmTypeDetector(const FilmBaseSample& sample);
// Whether the stored values can be used: finite; with the marker (it must be "display-p3")
// each value strictly inside −0.5…1.5 and each converted value strictly inside 0…1; without
// it (older samples) each value strictly inside 0…1.
bool storedValuesAreValid(const FilmBaseSample& sample);

}  // namespace brisane
