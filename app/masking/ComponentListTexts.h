#pragma once

// The words, help texts and looks of the component list and the component editor, without Qt:
// the combine-mode vocabulary, a component's header title and how it is announced, the "Combine…"
// face, a slider row's shown value and Edge's dead zone.

#include <optional>
#include <string>
#include <string_view>

#include "Brisane/model/MaskCombineMode.h"
#include "app/viewkit/Palette.h"

namespace quessel {

// "Add", "Intersect" or "Exclude".
std::string_view combineModeWord(brisane::MaskCombineMode mode);
// The line under the combine-mode popup, also its tooltip.
std::string_view combineModeExplanation(brisane::MaskCombineMode mode);

// The header's title: the component's title and, for every component but the layer's first,
// the word of its combine mode.
struct ComponentHeaderTitle {
    std::string kindName;
    std::optional<std::string> modeWord;
    friend bool operator==(const ComponentHeaderTitle&, const ComponentHeaderTitle&) = default;
};
ComponentHeaderTitle componentHeaderTitle(const std::string& title, bool isFirst, brisane::MaskCombineMode mode);
// The separator between the title and the mode word in the header: two spaces, a middle dot, two spaces.
inline constexpr std::string_view headerModeSeparator = "  \u00B7  ";
// The title as it is announced: "Linear Gradient", or "Linear Gradient, Intersect".
std::string componentFullTitle(const ComponentHeaderTitle& title);

// The colours of the title's two runs: brighter while the row is emphasised (hovered or pressed).
struct ComponentTitleColours {
    SRGBColor title;
    SRGBColor mode;
    friend bool operator==(const ComponentTitleColours&, const ComponentTitleColours&) = default;
};
ComponentTitleColours componentTitleColours(bool rowEmphasized);

// The header button's tooltip and accessible name by state.
struct ComponentHeaderHelp {
    std::string help;
    std::string accessibleName;
    friend bool operator==(const ComponentHeaderHelp&, const ComponentHeaderHelp&) = default;
};
ComponentHeaderHelp componentHeaderHelp(const std::string& fullTitle, bool inUse, bool expanded);

// The "Combine…" face: its text, fill and outline, light while the pointer is over it.
struct CombineMenuFaceLook {
    SRGBColor text;
    SRGBColor fill;
    SRGBColor outline;
    friend bool operator==(const CombineMenuFaceLook&, const CombineMenuFaceLook&) = default;
};
CombineMenuFaceLook combineMenuFaceLook(bool hovering);
inline constexpr std::string_view combineMenuTitle = "Combine\u2026";
inline constexpr std::string_view combineMenuModes = "  Add \u00B7 Intersect \u00B7 Exclude";
inline constexpr std::string_view combineMenuHelp =
    "Add a component on top. Add grows the mask, Intersect keeps only the overlap, Exclude removes it. New "
    "components intersect by default (e.g. Sky \u2229 Linear Gradient); each one's own row carries the mode, and "
    "the new component opens while the others collapse.";
inline constexpr std::string_view combineMenuHint = "Opens choices for adding another component to this mask";
// "Combine <title> with this mask".
std::string combineMenuItemHelp(const std::string& title);

// A slider shows a stored value outside its range at the nearer end (and rewrites nothing).
double pinnedSliderValue(double stored, double lower, double upper);
// Edge's dead zone: a value within ±0.04 of the exact boundary is stored as 0.
double snappedEdgeFeather(double value);

inline constexpr double featherLower = 0.02;
inline constexpr double featherUpper = 1.0;
inline constexpr double edgeLower = -1.0;
inline constexpr double edgeUpper = 1.0;
inline constexpr std::string_view featherHelp =
    "Set how gradually the radial gradient fades from full effect to no effect";
inline constexpr std::string_view edgeHelp =
    "Soften the mask's edge: center is the exact boundary, right fades outward, left fades inward";

}  // namespace quessel
