#pragma once

#include <cstddef>
#include <functional>

#include "Brisane/model/WhiteBalancePatchMeasurement.h"
#include "Brisane/model/WhiteBalanceSolution.h"
#include "Brisane/platform/Hashing.h"

namespace brisane {

// The evidence the automatic white balance solved (one grid patch or their average) and the
// solution.
struct AutomaticWhiteBalanceResult {
    WhiteBalancePatchMeasurement measurement;
    WhiteBalanceSolution solution;

    friend bool operator==(const AutomaticWhiteBalanceResult&, const AutomaticWhiteBalanceResult&) = default;
};

}  // namespace brisane

template <>
struct std::hash<brisane::AutomaticWhiteBalanceResult> {
    std::size_t operator()(const brisane::AutomaticWhiteBalanceResult& r) const noexcept
    {
        return brisane::hashValues(r.measurement, r.solution);
    }
};
