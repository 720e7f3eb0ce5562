#pragma once

#include <string_view>

#include "Brisane/platform/RawValueEnum.h"

namespace brisane {

// How a white-balance solve ended.
enum class WhiteBalanceSolveStatus {
    converged,         // neutral error at most WhiteBalanceSemantics::acceptedNeutralError
    boundaryRejected,  // not converged; temperature or tint ended at a solver bound
    nonConvergent,     // not converged for another reason
    nonFinite,         // inputs or an evaluation were not finite
};

constexpr std::string_view toString(WhiteBalanceSolveStatus status)
{
    switch (status) {
    case WhiteBalanceSolveStatus::converged: return "converged";
    case WhiteBalanceSolveStatus::boundaryRejected: return "boundaryRejected";
    case WhiteBalanceSolveStatus::nonConvergent: return "nonConvergent";
    case WhiteBalanceSolveStatus::nonFinite: return "nonFinite";
    }
    return {};
}

template <>
struct RawValueCases<WhiteBalanceSolveStatus> {
    static constexpr std::array all{WhiteBalanceSolveStatus::converged, WhiteBalanceSolveStatus::boundaryRejected,
                                    WhiteBalanceSolveStatus::nonConvergent, WhiteBalanceSolveStatus::nonFinite};
};

}  // namespace brisane
