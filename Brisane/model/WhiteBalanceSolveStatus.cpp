/*
 * Converts solve statuses to their stored names and back, with toString as the single source of
 * the spelling.
 */
#include "Brisane/model/WhiteBalanceSolveStatus.h"


namespace brisane {

std::string toString(WhiteBalanceSolveStatus status)
{
    switch (status) {
    case WhiteBalanceSolveStatus::converged: return "converged";
    case WhiteBalanceSolveStatus::boundaryRejected: return "boundaryRejected";
    case WhiteBalanceSolveStatus::nonConvergent: return "nonConvergent";
    case WhiteBalanceSolveStatus::nonFinite: return "nonFinite";
    }
    return {};
}

// Compares against each toString result, so matching is exact: "Converged" gives nothing. A new
// status must join this list as well as the switch, or its name will not read back.
std::optional<WhiteBalanceSolveStatus> whiteBalanceSolveStatusFromString(std::string_view text)
{
    for (auto status : {WhiteBalanceSolveStatus::converged, WhiteBalanceSolveStatus::boundaryRejected,
                        WhiteBalanceSolveStatus::nonConvergent, WhiteBalanceSolveStatus::nonFinite})
        if (toString(status) == text)
            return status;
    return std::nullopt;
}

}  // namespace brisane
