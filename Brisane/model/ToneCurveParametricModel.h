#pragma once

#include <cstdint>
#include <optional>

namespace brisane {

// The parametric part of a tone curve. Stored as the integer raw value.
//  - fourRegion (1): shadows, darks, lights, highlights, separated by the shadow, midpoint and
//    highlight boundaries; the midtones amount and the light boundary are kept but unused.
//  - fiveRegion (2): shadows, darks, midtones, lights, highlights, separated by all four.
enum class ToneCurveParametricModel : std::int64_t { fourRegion = 1, fiveRegion = 2 };

inline std::int64_t rawValue(ToneCurveParametricModel model) { return static_cast<std::int64_t>(model); }

// 1 and 2 give a model; any other number gives nothing.
inline std::optional<ToneCurveParametricModel> toneCurveParametricModelFromRawValue(std::int64_t raw)
{
    if (raw == 1)
        return ToneCurveParametricModel::fourRegion;
    if (raw == 2)
        return ToneCurveParametricModel::fiveRegion;
    return std::nullopt;
}

}  // namespace brisane
