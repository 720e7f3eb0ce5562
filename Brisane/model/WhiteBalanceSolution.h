#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "Brisane/model/WhiteBalanceSolveStatus.h"
#include "Brisane/platform/Hashing.h"

namespace brisane {

class JsonReader;
class JsonValue;

// The temperature and tint a solve found, on the recipe's −100…100 scale, with its errors.
struct WhiteBalanceSolution {
    double temperature = 0.0;
    double tint = 0.0;
    double beforeNeutralError = 0.0;  // at the starting temperature and tint
    double afterNeutralError = 0.0;   // at the solution
    std::int64_t iterations = 0;      // search rounds run
    WhiteBalanceSolveStatus status = WhiteBalanceSolveStatus::nonFinite;

    // Every key is required on reading; other keys are ignored. Throws JsonError.
    static WhiteBalanceSolution fromJson(const JsonReader& reader);
    JsonValue toJson() const;

    friend bool operator==(const WhiteBalanceSolution&, const WhiteBalanceSolution&) = default;
};

}  // namespace brisane

template <>
struct std::hash<brisane::WhiteBalanceSolution> {
    std::size_t operator()(const brisane::WhiteBalanceSolution& s) const noexcept
    {
        return brisane::hashValues(s.temperature, s.tint, s.beforeNeutralError, s.afterNeutralError, s.iterations,
                                   s.status);
    }
};
