/*
 * Supplies the fixed user-facing sentence for each way a film-base sample can fail. The sentences
 * are string literals, so a returned pointer stays valid after the error object is gone.
 */
#include "Brisane/analysis/QSFilmBaseSampleError.h"

namespace brisane {

const char* QSFilmBaseSampleError::errorDescription(Case errorCase) noexcept
{
    switch (errorCase) {
    case Case::rectangleTooSmall: return "Drag over a larger patch of clear, unexposed film.";
    case Case::clipped:
        return "That patch contains clipped black or white pixels. Choose film stock, not the light table or "
               "frame edge.";
    case Case::uneven:
        return "That patch varies too much to be film base. Choose a clean, even area without picture detail, "
               "dust, or a frame edge.";
    case Case::tooDense:
        return "That patch looks like picture content rather than clear film. Choose an unexposed film border.";
    case Case::invalidStoredSample:
        return "The stored film-base sample is invalid. Clear it and pick the film base again.";
    }
    // Reached only by a value outside the enumeration; even then the result is an empty string,
    // not null.
    return "";
}

}  // namespace brisane
