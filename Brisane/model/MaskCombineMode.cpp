/*
 * Maps combine modes to raw text, back from it, and to labels. The reverse lookup runs toString
 * over allMaskCombineModes, so a new mode must join that array and both switches.
 */
#include "Brisane/model/MaskCombineMode.h"

namespace brisane {

std::string_view toString(MaskCombineMode mode)
{
    switch (mode) {
    case MaskCombineMode::add: return "add";
    case MaskCombineMode::intersect: return "intersect";
    case MaskCombineMode::subtract: return "subtract";
    }
    return "add";
}

std::optional<MaskCombineMode> maskCombineModeFromString(std::string_view text)
{
    for (MaskCombineMode mode : allMaskCombineModes)
        if (toString(mode) == text)
            return mode;
    // Matching is exact, case included: "add" is found, the label "Add" is not.
    return std::nullopt;
}

std::string_view displayName(MaskCombineMode mode)
{
    switch (mode) {
    case MaskCombineMode::add: return "Add";
    case MaskCombineMode::intersect: return "Intersect";
    case MaskCombineMode::subtract: return "Subtract";
    }
    return "Add";
}

}  // namespace brisane
