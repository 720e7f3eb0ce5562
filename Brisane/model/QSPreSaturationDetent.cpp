/*
 * Links free pre-saturation factors to the named detents, by tolerant lookup and by limiting them
 * to the detents' range.
 */
#include "Brisane/model/QSPreSaturationDetent.h"

#include <cmath>

namespace brisane::preSaturationDetent {

std::optional<QSPreSaturationDetent> matching(double value)
{
    for (QSPreSaturationDetent detent : allCases<QSPreSaturationDetent>())
        if (std::fabs(factor(detent) - value) < 1e-9)
            return detent;
    return std::nullopt;
}

double clampedFactor(double value)
{
    // Tested before the limits, because NaN fails both comparisons and would come back unchanged.
    if (!std::isfinite(value))
        return 1.0;
    if (value <= 0.6)
        value = 0.6;
    if (value > 1.4)
        value = 1.4;
    return value;
}

}  // namespace brisane::preSaturationDetent
