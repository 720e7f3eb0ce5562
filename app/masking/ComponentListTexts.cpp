/*
 * Supplies the texts, colours and value rules that the component widgets show, as functions
 * without state. componentHeaderTitle builds the title, componentFullTitle joins it into one
 * string, and componentHeaderHelp sets such a string into its sentences. The two functions at the
 * end adjust slider values, one for showing and one for storing.
 */
#include "app/masking/ComponentListTexts.h"

#include <algorithm>
#include <cmath>

namespace quessel {

using brisane::MaskCombineMode;

std::string_view combineModeWord(MaskCombineMode mode)
{
    // The returned views point at string literals, so they stay valid after the call.
    switch (mode) {
    case MaskCombineMode::add: return "Add";
    case MaskCombineMode::intersect: return "Intersect";
    case MaskCombineMode::subtract: return "Exclude";
    }
    // Reached only by a value outside the three enumerators, which then reads as "Add".
    return "Add";
}

std::string_view combineModeExplanation(MaskCombineMode mode)
{
    switch (mode) {
    case MaskCombineMode::add: return "Add grows the mask: this component joins everything below it";
    case MaskCombineMode::intersect: return "Intersect keeps only the overlap with everything below it";
    case MaskCombineMode::subtract: return "Exclude removes this component from everything below it";
    }
    return "";
}

ComponentHeaderTitle componentHeaderTitle(const std::string& title, bool isFirst, MaskCombineMode mode)
{
    // No mode word is given for the first component, whatever its mode, and componentFullTitle
    // then leaves out the comma too.
    if (isFirst)
        return {title, std::nullopt};
    return {title, std::string(combineModeWord(mode))};
}

std::string componentFullTitle(const ComponentHeaderTitle& title)
{
    return title.modeWord ? title.kindName + ", " + *title.modeWord : title.kindName;
}

ComponentTitleColours componentTitleColours(bool rowEmphasized)
{
    if (rowEmphasized)
        return {Palette::textPrimary, Palette::textPrimary};
    return {Palette::textSecondary, Palette::textTertiary};
}

ComponentHeaderHelp componentHeaderHelp(const std::string& fullTitle, bool inUse, bool expanded)
{
    // Being in use is tested first and overrides expanded, so such an entry is never offered as
    // one to open or collapse.
    if (inUse)
        return {"In use: " + fullTitle
                    + " is receiving what you do on the photograph, and its controls stay open until you put the tool "
                      "away",
                fullTitle + ", in use"};
    if (!expanded)
        return {"Open " + fullTitle + ". The component you last opened by hand collapses; one that is in use stays open.",
                "Expand " + fullTitle};
    return {"Collapse " + fullTitle, "Collapse " + fullTitle};
}

CombineMenuFaceLook combineMenuFaceLook(bool hovering)
{
    if (hovering)
        return {Palette::buttonLitText, Palette::buttonLitFill, Palette::buttonLitFill};
    return {Palette::textPrimary, Palette::buttonFill, Palette::buttonBorder};
}

std::string combineMenuItemHelp(const std::string& title)
{
    return "Combine " + title + " with this mask";
}

double pinnedSliderValue(double stored, double lower, double upper)
{
    // std::clamp would hand NaN straight back, since every comparison with it is false.
    if (std::isnan(stored))
        return lower;
    // With Feather's range a stored 0 shows as 0.02 and 1.5 as 1. lower must not exceed upper.
    return std::clamp(stored, lower, upper);
}

double snappedEdgeFeather(double value)
{
    // The comparison is strict and ignores the sign: 0.03 and -0.03 become 0, while 0.04 is kept.
    return std::abs(value) < 0.04 ? 0.0 : value;
}

}  // namespace quessel
