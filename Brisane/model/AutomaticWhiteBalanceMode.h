#pragma once

#include <string_view>

#include "Brisane/platform/RawValueEnum.h"

namespace brisane {

// How the automatic white balance uses its grid of patches.
enum class AutomaticWhiteBalanceMode {
    bestNeutral,     // the single patch closest to neutral
    averageNeutral,  // the average of the patches close enough to neutral
};

constexpr std::string_view toString(AutomaticWhiteBalanceMode mode)
{
    switch (mode) {
    case AutomaticWhiteBalanceMode::bestNeutral: return "bestNeutral";
    case AutomaticWhiteBalanceMode::averageNeutral: return "averageNeutral";
    }
    return {};
}

template <>
struct RawValueCases<AutomaticWhiteBalanceMode> {
    static constexpr std::array all{AutomaticWhiteBalanceMode::bestNeutral, AutomaticWhiteBalanceMode::averageNeutral};
};

}  // namespace brisane
