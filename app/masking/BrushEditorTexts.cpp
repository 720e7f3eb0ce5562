/*
 * Turns the brush's state and numbers into the words and colours the editor shows.
 */
#include "app/masking/BrushEditorTexts.h"

#include <cmath>

namespace quessel {

BrushTargetLook brushTargetLook(bool isTarget)
{
    if (isTarget)
        return {Palette::accentLight, "Current mask brush target", "Selected",
                "New strokes paint into this component. Click to put the brush away."};
    return {Palette::textSecondary, "Paint into this mask component", "Not selected", "Paint into this component"};
}

std::string brushStrokeCountText(std::size_t count)
{
    // Zero takes the plural, "0 strokes".
    if (count == 1)
        return "1 stroke";
    return std::to_string(count) + " strokes";
}

std::string brushIntensityReadout(double intensity)
{
    // Rounding NaN or infinity to an integer has no defined result, so these are caught first.
    // 0.346 becomes "35%".
    if (!std::isfinite(intensity))
        return "0%";
    return std::to_string(std::llround(intensity * 100)) + "%";
}

}  // namespace quessel
