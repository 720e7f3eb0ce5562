/*
 * Hashes a scope by a leading tag for its kind, followed in a mask scope by its layer.
 */
#include "Brisane/analysis/WhiteBalanceMeasurementScope.h"

#include "Brisane/platform/Hashing.h"

std::size_t std::hash<brisane::WhiteBalanceMeasurementScope>::operator()(
    const brisane::WhiteBalanceMeasurementScope& scope) const noexcept
{
    if (scope.isGlobal())
        return brisane::hashValues(0);
    return brisane::hashValues(1, *scope.layer());
}
