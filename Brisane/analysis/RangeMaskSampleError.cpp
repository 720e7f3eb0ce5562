/*
 * Turns each range-mask sampling failure into a fixed sentence for the user, or an empty string
 * for a value outside the enumeration; the literals outlive any error object.
 */
#include "Brisane/analysis/RangeMaskSampleError.h"

namespace brisane {

const char* RangeMaskSampleError::description(Case errorCase) noexcept
{
    switch (errorCase) {
    case Case::insufficientSupport: return "Choose a point farther inside the photograph.";
    case Case::clipped: return "That patch is clipped. Choose an area with recoverable detail.";
    case Case::tooDark: return "That patch is too dark to measure reliably.";
    case Case::nonFinite: return "That patch could not be measured.";
    }
    return "";
}

}  // namespace brisane
