/*
 * Maps each white-balance error case to the fixed sentence that what() returns.
 */
#include "Brisane/model/WhiteBalanceError.h"

namespace brisane {

// Returns string literals, which live as long as the program, so callers never free them and
// what() can stay noexcept without allocating.
const char* WhiteBalanceError::description(Case errorCase) noexcept
{
    switch (errorCase) {
    case Case::insufficientSupport: return "Not enough valid pixels. Pick farther inside the image.";
    case Case::tooDark: return "That area is too dark for a stable white balance.";
    case Case::clipped: return "That area contains clipped highlights. Pick a detailed gray or white.";
    case Case::tooSaturated: return "That area is too colorful. Pick a neutral gray or white.";
    case Case::nonFinite: return "That sample could not be measured reliably.";
    case Case::nonConvergent:
        return "That area cannot be neutralized within the available Temperature and Tint range.";
    case Case::noReliableAutomaticEvidence: return "No reliable neutral area was found in this image.";
    }
    // Reached only by a value outside the enumerators; the result is still non-null.
    return "";
}

}  // namespace brisane
