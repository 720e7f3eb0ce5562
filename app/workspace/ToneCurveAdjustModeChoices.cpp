/*
 * Turns tone-curve modes into their stored and displayed texts from one table, and picks the mode
 * in force for a frame. A stored text is looked up in the table, then checked against the modes
 * the frame allows. Failing either test gives the master curve.
 */
#include "app/workspace/ToneCurveAdjustModeChoices.h"

#include <algorithm>
#include <array>

namespace quessel {

namespace {

// The views point at string literals, so those handed out stay valid for the whole run.
struct ModeTexts {
    ToneCurveAdjustMode mode;
    std::string_view raw;
    std::string_view full;
    std::string_view brief;
};

// Rows must follow the enum's order, because textsOf uses the mode's value as the index: red is 2,
// the third row.
constexpr std::array<ModeTexts, 5> modeTexts{{
    {ToneCurveAdjustMode::luminance, "luminance", "Luminance", "Lum"},
    {ToneCurveAdjustMode::master, "master", "Master RGB", "RGB"},
    {ToneCurveAdjustMode::red, "red", "Red", "R"},
    {ToneCurveAdjustMode::green, "green", "Green", "G"},
    {ToneCurveAdjustMode::blue, "blue", "Blue", "B"},
}};

const ModeTexts& textsOf(ToneCurveAdjustMode mode)
{
    return modeTexts[static_cast<std::size_t>(mode)];
}

}  // namespace

std::string_view rawValue(ToneCurveAdjustMode mode)
{
    return textsOf(mode).raw;
}

// The comparison is exact, so "Red" is not accepted for "red".
std::optional<ToneCurveAdjustMode> toneCurveAdjustModeFromRawValue(std::string_view raw)
{
    for (const ModeTexts& texts : modeTexts) {
        if (texts.raw == raw)
            return texts.mode;
    }
    return std::nullopt;
}

std::string_view fullTitle(ToneCurveAdjustMode mode)
{
    return textsOf(mode).full;
}

std::string_view shortTitle(ToneCurveAdjustMode mode)
{
    return textsOf(mode).brief;
}

std::vector<ToneCurveAdjustMode> allowedToneCurveAdjustModes(bool isBlackAndWhite)
{
    if (isBlackAndWhite)
        return {ToneCurveAdjustMode::luminance, ToneCurveAdjustMode::master};
    std::vector<ToneCurveAdjustMode> all;
    for (const ModeTexts& texts : modeTexts)
        all.push_back(texts.mode);
    return all;
}

ToneCurveAdjustMode currentToneCurveAdjustMode(const std::optional<std::string>& storedRawValue,
                                               bool isBlackAndWhite)
{
    const std::optional<ToneCurveAdjustMode> stored =
        storedRawValue ? toneCurveAdjustModeFromRawValue(*storedRawValue) : std::nullopt;
    if (!stored)
        return ToneCurveAdjustMode::master;
    const std::vector<ToneCurveAdjustMode> allowed = allowedToneCurveAdjustModes(isBlackAndWhite);
    // A stored "red" gives master on a black-and-white frame and red again on a colour one.
    return std::find(allowed.begin(), allowed.end(), *stored) != allowed.end() ? *stored : ToneCurveAdjustMode::master;
}

}  // namespace quessel
