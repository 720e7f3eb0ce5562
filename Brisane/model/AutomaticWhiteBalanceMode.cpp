/*
 * Turns a mode into its text and back, with the parser testing each mode through toString so both
 * directions share one spelling.
 */
#include "Brisane/model/AutomaticWhiteBalanceMode.h"

namespace brisane {

std::string toString(AutomaticWhiteBalanceMode mode)
{
    switch (mode) {
    case AutomaticWhiteBalanceMode::bestNeutral: return "bestNeutral";
    case AutomaticWhiteBalanceMode::averageNeutral: return "averageNeutral";
    }
    return {};
}

std::optional<AutomaticWhiteBalanceMode> automaticWhiteBalanceModeFromString(std::string_view text)
{
    // The match is exact: another letter case, extra spaces or empty text yields nothing.
    for (auto mode : {AutomaticWhiteBalanceMode::bestNeutral, AutomaticWhiteBalanceMode::averageNeutral})
        if (toString(mode) == text)
            return mode;
    return std::nullopt;
}

}  // namespace brisane
