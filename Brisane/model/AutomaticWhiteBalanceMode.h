#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brisane {

// How the automatic white balance uses its grid of patches.
enum class AutomaticWhiteBalanceMode {
    bestNeutral,     // the single patch closest to neutral
    averageNeutral,  // the average of the patches close enough to neutral
};

std::string toString(AutomaticWhiteBalanceMode mode);
// Only the exact stored text gives a mode.
std::optional<AutomaticWhiteBalanceMode> automaticWhiteBalanceModeFromString(std::string_view text);

}  // namespace brisane
