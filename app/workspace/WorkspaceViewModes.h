#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "Brisane/platform/RawValueEnum.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

// What the canvas shows.
enum class WorkspaceModel::PreviewMode : std::uint8_t { negative, positive, split };
// The canvas zoom: the whole frame, or one image pixel per screen pixel.
enum class WorkspaceModel::ZoomMode : std::uint8_t { fit, actual };
// The on-image tools; no tool is the empty optional.
enum class WorkspaceModel::Tool : std::uint8_t { brush, crop, detail, mask, filmBase, whiteBalance };

// How heal strokes are filled: copied from sampled donors, or inpainted by the heal model.
// Stored under "healFillMode" and "healFillModeBlackAndWhite".
enum class HealFillMode : std::uint8_t { sampled, model };

// Raw texts: "Negative", "Positive", "Split"; "Fit", "1:1"; the tools' case names; "sampled",
// "model". brisane::fromString gives none for any other text (exact, case-sensitive).
constexpr std::string_view toString(WorkspaceModel::PreviewMode mode)
{
    switch (mode) {
    case WorkspaceModel::PreviewMode::negative: return "Negative";
    case WorkspaceModel::PreviewMode::positive: return "Positive";
    case WorkspaceModel::PreviewMode::split: return "Split";
    }
    return {};
}

constexpr std::string_view toString(WorkspaceModel::ZoomMode mode)
{
    switch (mode) {
    case WorkspaceModel::ZoomMode::fit: return "Fit";
    case WorkspaceModel::ZoomMode::actual: return "1:1";
    }
    return {};
}

constexpr std::string_view toString(WorkspaceModel::Tool tool)
{
    switch (tool) {
    case WorkspaceModel::Tool::brush: return "brush";
    case WorkspaceModel::Tool::crop: return "crop";
    case WorkspaceModel::Tool::detail: return "detail";
    case WorkspaceModel::Tool::mask: return "mask";
    case WorkspaceModel::Tool::filmBase: return "filmBase";
    case WorkspaceModel::Tool::whiteBalance: return "whiteBalance";
    }
    return {};
}

constexpr std::string_view toString(HealFillMode mode)
{
    switch (mode) {
    case HealFillMode::sampled: return "sampled";
    case HealFillMode::model: return "model";
    }
    return {};
}

}  // namespace quessel

template <>
struct brisane::RawValueCases<quessel::WorkspaceModel::PreviewMode> {
    using Mode = quessel::WorkspaceModel::PreviewMode;
    static constexpr std::array all{Mode::negative, Mode::positive, Mode::split};
};
template <>
struct brisane::RawValueCases<quessel::WorkspaceModel::ZoomMode> {
    using Mode = quessel::WorkspaceModel::ZoomMode;
    static constexpr std::array all{Mode::fit, Mode::actual};
};
template <>
struct brisane::RawValueCases<quessel::WorkspaceModel::Tool> {
    using Tool = quessel::WorkspaceModel::Tool;
    static constexpr std::array all{Tool::brush, Tool::crop, Tool::detail, Tool::mask, Tool::filmBase, Tool::whiteBalance};
};
template <>
struct brisane::RawValueCases<quessel::HealFillMode> {
    static constexpr std::array all{quessel::HealFillMode::sampled, quessel::HealFillMode::model};
};
