/*
 * Converts between a pointer position on the disc and a hue and amount, and supplies the ring's
 * colour stops and the wheel's texts. Reading a position and placing the marker are inverses that
 * share one centre and one full-strength radius, so the marker lands under the pointer until the
 * amount reaches its cap. The functions keep no state.
 */
#include "app/viewkit/ColorGradeWheelMaths.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cmath>
#include <numbers>

#include "Brisane/platform/NumberFormat.h"

namespace quessel {

namespace {

constexpr double fullStrengthInset = 7;

// Whole number nearest to `value`, halves away from zero; not finite reads 0. Kept inside the
// range of long long so that a huge stored value cannot overflow the rounding.
long long wholeNumber(double value)
{
    if (!std::isfinite(value))
        return 0;
    // Just below the largest long long, about 9.22e18; llround has no defined result beyond that
    // range.
    constexpr double limit = 9.2e18;
    return std::llround(std::clamp(value, -limit, limit));
}

}  // namespace

double colorGradeWheelFullStrengthRadius(double diameter)
{
    return diameter / 2 - fullStrengthInset;
}

bool colorGradeWheelContains(ColorGradeWheelPoint point, double diameter)
{
    const double dx = point.x - diameter / 2;
    const double dy = point.y - diameter / 2;
    // The corners of the square fall outside: with diameter 100, the point (90, 90) is 56.6 from
    // the centre, more than 50.
    return std::hypot(dx, dy) <= diameter / 2;
}

ColorGradeWheelValue colorGradeWheelValueAt(ColorGradeWheelPoint point, double diameter)
{
    // The radius is a divisor below, so the diameter must be above 14.
    assert(colorGradeWheelFullStrengthRadius(diameter) > 0);
    const double dx = point.x - diameter / 2;
    const double dy = point.y - diameter / 2;
    // y grows downward, so the angle counter-clockwise on screen is that of (dx, −dy).
    double hue = std::atan2(dy, dx) * (-180 / std::numbers::pi);
    // On a disc of 100, the point (50, 28.5) gives hue 90 and 21.5 / 43, so amount 50. The point
    // (50, 71.5) gives −90, which becomes 270.
    if (hue < 0)
        hue += 360;
    const double amount = std::min(std::hypot(dx, dy) / colorGradeWheelFullStrengthRadius(diameter), 1.0) * 100;
    return {hue + 0.0, amount};  // + 0.0: the centre writes 0, never −0
}

ColorGradeWheelPoint colorGradeWheelMarkerCentre(double hue, double amount, double diameter)
{
    // Clamping passes a NaN through, so it is caught first; an infinite amount is clamped like any
    // other.
    const double strength = std::isnan(amount) ? 0 : std::clamp(amount / 100, 0.0, 1.0);
    const double r = colorGradeWheelFullStrengthRadius(diameter) * strength;
    const double h = std::isfinite(hue) ? hue * std::numbers::pi / 180 : 0;
    // The negated angle makes up for y growing downward: hue 90 and amount 50 on a disc of 100
    // give (50, 28.5).
    return {diameter / 2 + r * std::cos(-h), diameter / 2 + r * std::sin(-h)};
}

std::array<ColorGradeRingStop, 25> colorGradeRingStops()
{
    std::array<ColorGradeRingStop, 25> stops{};
    for (std::size_t i = 0; i < stops.size(); ++i) {
        const double position = double(i) / 24;
        // Stops are 15 degrees apart. The last one, at position 1, wraps to hue 0, so the ring
        // closes without a seam.
        stops[i] = {position, std::fmod(position, 1.0)};
    }
    return stops;
}

std::string colorGradeWheelAccessibleValue(double hue, double amount)
{
    return std::to_string(wholeNumber(hue)) + " degrees, " + std::to_string(wholeNumber(amount)) + " percent";
}

std::string colorGradeWheelReadout(double amount)
{
    return brisane::formatFixed(amount, 0);
}

SRGBColor colorGradeWheelReadoutColor(double amount)
{
    return amount == 0 ? Palette::textTertiary : Palette::textPrimary;
}

std::string colorGradeWheelHelp(std::string_view title)
{
    std::string lowered(title);
    // Works byte by byte; the unsigned char matters because tolower is undefined for negative
    // values.
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return "Drag to choose " + lowered + " hue and strength; double-click to reset";
}

std::string colorGradeWheelAccessibleLabel(std::string_view title)
{
    return std::string(title) + " color grading wheel";
}

}  // namespace quessel
