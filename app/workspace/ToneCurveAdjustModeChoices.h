#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/workspace/ToneCurveAdjustMode.h"

namespace quessel {

// The tone-curve editor's choice of curve as the user sees and stores it: the raw value kept in
// the preferences, the full and short titles, which modes a frame allows and the mode in force.

// The key of the one stored mode every tone-curve editor shares, and its default raw value.
inline constexpr std::string_view toneCurveAdjustModeKey = "editorToneCurveAdjustMode";
inline constexpr std::string_view defaultToneCurveAdjustModeRawValue = "master";

// "luminance", "master", "red", "green", "blue".
std::string_view rawValue(ToneCurveAdjustMode mode);
// Exactly the five raw values; nothing for anything else.
std::optional<ToneCurveAdjustMode> toneCurveAdjustModeFromRawValue(std::string_view raw);
// "Luminance", "Master RGB", "Red", "Green", "Blue".
std::string_view fullTitle(ToneCurveAdjustMode mode);
// "Lum", "RGB", "R", "G", "B".
std::string_view shortTitle(ToneCurveAdjustMode mode);

// All five in order for a colour frame; Luminance and Master RGB for a black-and-white one.
std::vector<ToneCurveAdjustMode> allowedToneCurveAdjustModes(bool isBlackAndWhite);
// The stored mode when it is one of the five and allowed, else Master RGB. The stored value
// itself is never rewritten by this fallback.
ToneCurveAdjustMode currentToneCurveAdjustMode(const std::optional<std::string>& storedRawValue,
                                               bool isBlackAndWhite);

}  // namespace quessel
