#pragma once

#include <cstddef>
#include <functional>

#include "Brisane/model/WhiteBalancePatchMeasurement.h"
#include "Brisane/model/WhiteBalanceSolution.h"
#include "Brisane/platform/Hashing.h"

namespace brisane {

class JsonReader;
class JsonValue;

// The evidence the automatic white balance solved (one grid patch or their average) and the
// solution.
struct AutomaticWhiteBalanceResult {
    WhiteBalancePatchMeasurement measurement;
    WhiteBalanceSolution solution;

    // Every key is required on reading; other keys are ignored. Throws JsonError.
    static AutomaticWhiteBalanceResult fromJson(const JsonReader& reader);
    JsonValue toJson() const;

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
