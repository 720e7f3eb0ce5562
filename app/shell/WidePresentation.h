#pragma once

// The inspector column's wide presentation: past 500 points of width the inspector is shown
// larger (its metrics times widePresentationScale) instead of wider; below 460 it returns to
// normal; in between it keeps its state, so a drag near one edge does not flicker. Qt-free.

namespace quessel {

inline constexpr double widePresentationScale = 1.3 / 1.15;

constexpr bool usesWidePresentationAfterResize(bool usesWidePresentation, double width)
{
    if (usesWidePresentation && width < 460)
        return false;
    if (!usesWidePresentation && width > 500)
        return true;
    return usesWidePresentation;
}

}  // namespace quessel
