#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brisane {

// How a white-balance solve ended.
enum class WhiteBalanceSolveStatus {
    converged,         // neutral error at most WhiteBalanceSemantics::acceptedNeutralError
    boundaryRejected,  // not converged; temperature or tint ended at a solver bound
    nonConvergent,     // not converged for another reason
    nonFinite,         // inputs or an evaluation were not finite
};

std::string toString(WhiteBalanceSolveStatus status);
// Only the exact stored text gives a status.
std::optional<WhiteBalanceSolveStatus> whiteBalanceSolveStatusFromString(std::string_view text);

}  // namespace brisane
