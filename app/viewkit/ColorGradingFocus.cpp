/*
 * Decides, from the focus alone, which wheels are shown, and works out how large each one is.
 * Focus and table entry are matched in both directions, by position and by raw value. Sizes come
 * in two steps: a full diameter from focus, channel and scale, then a cut to the width of the row
 * where it does not fit.
 */
#include "app/viewkit/ColorGradingFocus.h"

#include <algorithm>
#include <cmath>

namespace quessel {

const ColorGradingFocusChoice& colorGradingFocusChoice(ColorGradingFocus focus)
{
    // Uses the enum value as the index without a check, so the table must list its entries in the
    // order of the enumerators.
    return colorGradingFocusChoices[static_cast<std::size_t>(focus)];
}

std::optional<ColorGradingFocus> colorGradingFocusFromRawValue(std::string_view rawValue)
{
    const auto found = std::find_if(colorGradingFocusChoices.begin(), colorGradingFocusChoices.end(),
                                    [rawValue](const ColorGradingFocusChoice& choice) { return choice.rawValue == rawValue; });
    if (found == colorGradingFocusChoices.end())
        return std::nullopt;
    return found->focus;
}

namespace {

// No channel means that no single wheel is focused, which colorGradingShowsWheel reads as the
// overview.
std::optional<ColorGradeWheelChannel> focusedChannel(ColorGradingFocus focus)
{
    switch (focus) {
    case ColorGradingFocus::overview:
        return std::nullopt;
    case ColorGradingFocus::shadows:
        return ColorGradeWheelChannel::shadows;
    case ColorGradingFocus::midtones:
        return ColorGradeWheelChannel::midtones;
    case ColorGradingFocus::highlights:
        return ColorGradeWheelChannel::highlights;
    case ColorGradingFocus::global:
        return ColorGradeWheelChannel::global;
    }
    return std::nullopt;
}

}  // namespace

bool colorGradingShowsWheel(ColorGradingFocus focus, ColorGradeWheelChannel channel)
{
    const std::optional<ColorGradeWheelChannel> focused = focusedChannel(focus);
    return focused ? *focused == channel : channel != ColorGradeWheelChannel::global;
}

double colorGradingWheelDiameter(ColorGradingFocus focus, ColorGradeWheelChannel channel, double scale)
{
    if (focus != ColorGradingFocus::overview)
        return 168 * scale;
    return (channel == ColorGradeWheelChannel::midtones ? 110 : 96) * scale;
}

double colorGradingFittedWheelDiameter(ColorGradingFocus focus, ColorGradeWheelChannel channel, double scale,
                                       double rowWidth)
{
    const double specified = colorGradingWheelDiameter(focus, channel, scale);
    const bool besideAnother = focus == ColorGradingFocus::overview && channel != ColorGradeWheelChannel::midtones;
    // In a row 200 wide at scale 1, shadows and highlights get (200 - 24) / 2 = 88 each, so their
    // 96 shrinks to 88; midtones has 200 - 16 = 184 and keeps its 110.
    const double room = besideAnother ? (rowWidth - 3 * colorGradingWheelSpace) / 2 : rowWidth - 2 * colorGradingWheelSpace;
    if (specified <= room)
        return specified;
    // Rounds down so the wheel never exceeds its room. In a row narrower than its spaces the room
    // is negative, 10 - 16 = -6 for a lone wheel, and the diameter becomes 0.
    return std::max(0.0, std::floor(room));
}

std::string_view colorGradeWheelTitle(ColorGradeWheelChannel channel)
{
    switch (channel) {
    case ColorGradeWheelChannel::shadows:
        return "Shadows";
    case ColorGradeWheelChannel::midtones:
        return "Midtones";
    case ColorGradeWheelChannel::highlights:
        return "Highlights";
    case ColorGradeWheelChannel::global:
        return "Global";
    }
    return {};
}

}  // namespace quessel
