#pragma once

// Colours in pictures of widgets, for tests that look for a palette colour without comparing
// pixels exactly (antialiasing and blending move the edges).

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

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

// "(r, g, b)", for a failing expectation's message.
inline std::string describeColour(const QColor& colour)
{
    return "(" + std::to_string(colour.red()) + ", " + std::to_string(colour.green()) + ", " +
           std::to_string(colour.blue()) + ")";
}

// `top` painted at `opacity` (0…1) over the opaque `under`, as a painter composites it.
inline SRGBColor paintedOver(SRGBColor top, double opacity, SRGBColor under)
{
    const auto mix = [opacity](std::uint8_t a, std::uint8_t b) {
        return static_cast<std::uint8_t>(std::lround(a * opacity + b * (1 - opacity)));
    };
    return {mix(top.red, under.red), mix(top.green, under.green), mix(top.blue, under.blue)};
}

inline SRGBColor paintedOver(PaintColor top, SRGBColor under)
{
    return paintedOver(top.color, top.opacity, under);
}

}  // namespace quessel::test
