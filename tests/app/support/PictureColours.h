#pragma once

// Colours in pictures of widgets, for tests that look for a palette colour without comparing
// pixels exactly (antialiasing and blending move the edges).

#include <cstdlib>

#include <QColor>

#include "app/viewkit/PaletteQt.h"

namespace quessel::test {

// Whether `seen` is within `tolerance` of `wanted` in each of its channels.
inline bool isNearColour(const QColor& seen, SRGBColor wanted, int tolerance)
{
    const QColor target = toQColor(wanted);
    return std::abs(seen.red() - target.red()) <= tolerance && std::abs(seen.green() - target.green()) <= tolerance &&
           std::abs(seen.blue() - target.blue()) <= tolerance;
}

}  // namespace quessel::test
