#include "app/workspace/persistence/FilmTypeImpliedByBaseSample.h"

#include <algorithm>

#include "Brisane/analysis/FilmBaseSampleConversions.h"

namespace quessel {

// The sample is read as the film-type detector reads it: each channel within 0…1, a channel
// that is not finite as 0. The ratio of the largest channel to the smallest (the smallest
// kept at 1e-5 or more, so a black channel cannot divide by zero) is at most 1.14 for
// black-and-white and at least 1.2 for colour-negative film; the band between, and a ratio
// that is not a number, stay undecided.
std::optional<brisane::FilmType> filmTypeImpliedByBaseSample(const brisane::FilmBaseSample& sample)
{
    const brisane::FilmBaseSample detected = brisane::forFilmTypeDetector(sample);
    const double hi = std::max({detected.red, detected.green, detected.blue});
    double lo = std::min({detected.red, detected.green, detected.blue});
    if (!(lo > 1e-5))
        lo = 1e-5;
    const double ratio = hi / lo;
    if (ratio <= 1.14)
        return brisane::FilmType::blackAndWhite;
    if (ratio >= 1.2)
        return brisane::FilmType::colorNegative;
    return std::nullopt;
}

}  // namespace quessel
