#pragma once

// Which wheels the colour grading controls show, Qt-free: the overview of the three tonal
// wheels or one wheel focused, with each choice's segment and the diameters of the wheels.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/viewkit/ColorGradeWheelMaths.h"

namespace quessel {

enum class ColorGradingFocus : std::uint8_t { overview, shadows, midtones, highlights, global };

// A focus with the segment that selects it. The raw value names it for identity only; it is
// never stored.
struct ColorGradingFocusChoice {
    ColorGradingFocus focus;
    std::string_view rawValue;
    std::string_view label;
    std::string_view help;
};

inline constexpr std::array<ColorGradingFocusChoice, 5> colorGradingFocusChoices{{
    {ColorGradingFocus::overview, "overview", "3-Way", "Show the three tonal wheels together"},
    {ColorGradingFocus::shadows, "shadows", "S", "Focus the Shadows wheel"},
    {ColorGradingFocus::midtones, "midtones", "M", "Focus the Midtones wheel"},
    {ColorGradingFocus::highlights, "highlights", "H", "Focus the Highlights wheel"},
    {ColorGradingFocus::global, "global", "Global", "Focus the Global wheel"},
}};

const ColorGradingFocusChoice& colorGradingFocusChoice(ColorGradingFocus focus);
// The focus of a raw value; none for any other text.
std::optional<ColorGradingFocus> colorGradingFocusFromRawValue(std::string_view rawValue);

// Whether `channel`'s wheel shows in `focus` (the global wheel only when focused).
bool colorGradingShowsWheel(ColorGradingFocus focus, ColorGradeWheelChannel channel);
// The diameter of `channel`'s wheel in `focus` at the text-size `scale`: in the overview the
// midtones wheel 110 and the shadows and highlights wheels 96 points, a focused wheel 168.
double colorGradingWheelDiameter(ColorGradingFocus focus, ColorGradeWheelChannel channel, double scale);

// The least room (points) each flexible space beside a wheel keeps: a stack's default spacing.
inline constexpr double colorGradingWheelSpace = 8;
// The diameter `channel`'s wheel is shown at in a row `rowWidth` points wide: its diameter for
// `focus` and `scale` wherever it fits. In a narrower row the wheel gives way, to whole points:
// a wheel alone keeps a space on both sides; the overview's shadows and highlights wheels, side
// by side, keep the three spaces before, between and after them.
double colorGradingFittedWheelDiameter(ColorGradingFocus focus, ColorGradeWheelChannel channel, double scale,
                                       double rowWidth);

// The wheels' titles: "Shadows", "Midtones", "Highlights", "Global".
std::string_view colorGradeWheelTitle(ColorGradeWheelChannel channel);

}  // namespace quessel
