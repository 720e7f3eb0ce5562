#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace brisane {

// What a mask component selects. Stored as its raw text.
enum class MaskKind {
    subject,
    background,
    sky,
    person,
    object,
    linearGradient,
    radialGradient,
    brush,
    luminanceRange,
    colorRange,
    land,
    water,
    vegetation,
    buildings,
};

// The kinds the masking tools offer, `subject` through `colorRange`.
inline constexpr std::array<MaskKind, 10> allMaskKinds = {
    MaskKind::subject,        MaskKind::background,     MaskKind::sky,   MaskKind::person,
    MaskKind::object,         MaskKind::linearGradient, MaskKind::radialGradient,
    MaskKind::brush,          MaskKind::luminanceRange, MaskKind::colorRange,
};

// All fourteen kinds: the ones above followed by the four scene elements.
inline constexpr std::array<MaskKind, 14> everyMaskKind = {
    MaskKind::subject,        MaskKind::background,     MaskKind::sky,        MaskKind::person,
    MaskKind::object,         MaskKind::linearGradient, MaskKind::radialGradient,
    MaskKind::brush,          MaskKind::luminanceRange, MaskKind::colorRange, MaskKind::land,
    MaskKind::water,          MaskKind::vegetation,     MaskKind::buildings,
};

std::string_view toString(MaskKind kind);
std::optional<MaskKind> maskKindFromString(std::string_view text);
std::string_view displayName(MaskKind kind);
// The mask is a bitmap made by segmentation (the five semantic kinds and the scene elements).
bool needsSegmentation(MaskKind kind);
// `land`, `water`, `vegetation` and `buildings` (not `sky`).
bool isSceneElement(MaskKind kind);

}  // namespace brisane
