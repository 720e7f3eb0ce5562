#pragma once

// The brush component editor's texts and looks, without Qt: the target button by state, the
// stroke count, the intensity's percentage, the sliders' ranges and the help texts.

#include <cstddef>
#include <string>
#include <string_view>

#include "app/viewkit/Palette.h"

namespace quessel {

// The paintbrush button of a brush component: light blue while the brush paints into it.
struct BrushTargetLook {
    SRGBColor colour;
    std::string accessibleName;
    std::string accessibleValue;
    std::string help;
    friend bool operator==(const BrushTargetLook&, const BrushTargetLook&) = default;
};
BrushTargetLook brushTargetLook(bool isTarget);

// "1 stroke", otherwise "<count> strokes".
std::string brushStrokeCountText(std::size_t count);
// The intensity in percent, rounded half away from zero: "100%", "35%", "1%".
std::string brushIntensityReadout(double intensity);

inline constexpr double brushSizeLower = 4;
inline constexpr double brushSizeUpper = 60;
inline constexpr double brushFeatherLower = 0;
inline constexpr double brushFeatherUpper = 1;
inline constexpr double brushIntensityLower = 0.01;
inline constexpr double brushIntensityUpper = 1;

inline constexpr std::string_view paintOrEraseName = "Paint or erase";
inline constexpr std::string_view paintOrEraseHelp =
    "Paint adds to the mask; Erase takes it back away. Both use the same size and feather.";
inline constexpr std::string_view brushSizeHelp = "Brush size for new strokes. [ and ] step it smaller and larger.";
inline constexpr std::string_view brushFeatherHelp =
    "Edge softness for new strokes: 0 is a hard edge. Shift+[ and Shift+] step the feather.";
inline constexpr std::string_view brushIntensityHelp = "Stroke strength for new strokes: 100% masks fully";
inline constexpr std::string_view deactivateBrushTitle = "Deactivate Brush";
inline constexpr std::string_view deactivateBrushHelp = "Puts the brush away. Your strokes stay.";

}  // namespace quessel
