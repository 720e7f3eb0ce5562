#pragma once

// The colour grade wheel's rules as values, Qt-free: a pointer on the disc as a hue and a
// strength, where the marker of a value sits, the colours of the hue ring, and the wheel's
// texts. Everything is in the disc's own coordinates: origin top-left, y growing downward, the
// disc `diameter` points wide. Hue is in degrees counter-clockwise on screen from 3 o'clock
// (90 at the top), strength in percent from the centre (0) to the full-strength radius (100).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/viewkit/Palette.h"

namespace quessel {

// The wheel a grade write belongs to, in the order of the recipe's grade fields taken in pairs.
enum class ColorGradeWheelChannel : std::uint8_t { shadows, midtones, highlights, global };
inline constexpr std::array<ColorGradeWheelChannel, 4> colorGradeWheelChannels{
    ColorGradeWheelChannel::shadows, ColorGradeWheelChannel::midtones, ColorGradeWheelChannel::highlights,
    ColorGradeWheelChannel::global};

struct ColorGradeWheelPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const ColorGradeWheelPoint&, const ColorGradeWheelPoint&) = default;
};

struct ColorGradeWheelValue {
    double hue = 0;
    double amount = 0;
    friend bool operator==(const ColorGradeWheelValue&, const ColorGradeWheelValue&) = default;
};

// One stop of the hue ring's angular gradient: at `position` (0…1 of a turn counter-clockwise
// from 3 o'clock) the ring has the hue `hue` (0…1 of a turn), saturation 0.85, brightness 0.9.
struct ColorGradeRingStop {
    double position = 0;
    double hue = 0;
};
inline constexpr double colorGradeRingSaturation = 0.85;
inline constexpr double colorGradeRingBrightness = 0.9;
// The grey the ring fades into towards the centre (white level, sRGB).
inline constexpr double colorGradeCentreGrey = 0.55;
// The marker's circle in points before the text-size scale.
inline constexpr double colorGradeMarkerBaseDiameter = 16;

// The radius at which the strength reaches 100: the disc's radius less a fixed 7-point inset,
// so the marker stays on the disc at full strength.
double colorGradeWheelFullStrengthRadius(double diameter);

// Whether `point` lies on the disc (its rim included): only there does a press start a drag.
bool colorGradeWheelContains(ColorGradeWheelPoint point, double diameter);

// The value a pointer at `point` chooses: its angle from the centre as the hue (0 at the very
// centre, never negative), its distance as the strength, 100 at and beyond the full-strength
// radius.
ColorGradeWheelValue colorGradeWheelValueAt(ColorGradeWheelPoint point, double diameter);

// The centre of the marker of (hue, amount): at the disc's centre for strength 0, at the
// full-strength radius for 100 and more; an amount that is not a number sits at the centre.
ColorGradeWheelPoint colorGradeWheelMarkerCentre(double hue, double amount, double diameter);

// The 25 stops of the hue ring, evenly spaced, hues increasing with the position, so that the
// ring at a screen angle shows the hue a press at that angle writes.
std::array<ColorGradeRingStop, 25> colorGradeRingStops();

// "30 degrees, 40 percent": each number taken to the nearest whole number, halves away from
// zero; a value that is not finite reads 0.
std::string colorGradeWheelAccessibleValue(double hue, double amount);
// The strength under the disc, in whole percent.
std::string colorGradeWheelReadout(double amount);
// Dimmer at exactly 0 (also an amount that only rounds to 0 is shown bright).
SRGBColor colorGradeWheelReadoutColor(double amount);
// "Drag to choose shadows hue and strength; double-click to reset".
std::string colorGradeWheelHelp(std::string_view title);
// "Shadows color grading wheel".
std::string colorGradeWheelAccessibleLabel(std::string_view title);

}  // namespace quessel
