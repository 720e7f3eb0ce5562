#pragma once

// The value types of mask editing: the linear-gradient placement, the range-mask session and
// its markers, the on-image mask tool, the painted-mask recomposition and the range guide.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/model/MaskCombineMode.h"
#include "Brisane/model/MaskKind.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/platform/Image.h"
#include "Brisane/platform/Point.h"
#include "Brisane/platform/Rect.h"
#include "Brisane/platform/Uuid.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

// A linear gradient waiting for its second point.
struct WorkspaceModel::LinearPlacement {
    brisane::Uuid layerID;
    brisane::Uuid componentID;
    std::optional<brisane::Point> firstSourcePoint;
    friend bool operator==(const LinearPlacement&, const LinearPlacement&) = default;
};

// The open colour or luminance range sampling session. `jobID`, `kind`, `pendingMode` and
// `createsLayer` never change during the session.
struct WorkspaceModel::RangeMaskEditingSession {
    brisane::Uuid generation;
    brisane::Uuid jobID;
    brisane::MaskKind kind = brisane::MaskKind::colorRange;
    std::optional<brisane::Uuid> layerID;
    std::optional<brisane::Uuid> componentID;
    brisane::MaskCombineMode pendingMode = brisane::MaskCombineMode::add;
    bool createsLayer = false;
    friend bool operator==(const RangeMaskEditingSession&, const RangeMaskEditingSession&) = default;
};

// A range-slider drag that forms one undo step.
struct WorkspaceModel::RangeMaskSliderGestureState {
    brisane::Uuid jobID;
    bool didPushSnapshot = false;
};

// The full-resolution guide image range masks are built on, for the recipe it was made for.
struct WorkspaceModel::RangeMaskGuideCache {
    brisane::Uuid jobID;
    brisane::NegativeConversionRecipe key;
    brisane::Image source;
    brisane::NegativeConversionRecipe pipelineRecipe;
    std::optional<brisane::NegativeAutoAnalysis> analysis;
};

// Where the brush paints: a brush component of the selected layer of the active frame.
struct WorkspaceModel::BrushTarget {
    brisane::Uuid layerID;
    brisane::Uuid componentID;
    friend bool operator==(const BrushTarget&, const BrushTarget&) = default;
};

// The on-image mask tool in use (the brush), with the layer and component it paints.
struct EditorMaskCanvasTool {
    enum class Kind : std::uint8_t { brush };

    Kind kind = Kind::brush;
    std::optional<brisane::Uuid> layerID;
    std::optional<brisane::Uuid> componentID;
    friend bool operator==(const EditorMaskCanvasTool&, const EditorMaskCanvasTool&) = default;
};

// Identifies one recomposition of the previews after a brush stroke.
struct EditorBrushRecompositionToken {
    brisane::Uuid id;
    friend bool operator==(const EditorBrushRecompositionToken&, const EditorBrushRecompositionToken&) = default;
};

// A recomposition in progress; the first four fields never change.
struct EditorBrushRecompositionProgress {
    EditorBrushRecompositionToken token;
    brisane::Uuid jobID;
    brisane::NegativeConversionRecipe recipe;
    brisane::Uuid generation;
    bool overlayFinished = false;
    bool imageFinished = false;
};

// The status line of a recomposition.
struct EditorBrushRecompositionStatus {
    std::string message;
    double fraction = 0;
    bool isFailure = false;
    friend bool operator==(const EditorBrushRecompositionStatus&, const EditorBrushRecompositionStatus&) = default;
};

// A point sample of a range mask, drawn on the image; lists tell markers apart by `id`.
struct RangeMaskSourcePointMarker {
    brisane::Uuid id;
    brisane::MaskKind kind = brisane::MaskKind::colorRange;
    brisane::Point point;
    friend bool operator==(const RangeMaskSourcePointMarker&, const RangeMaskSourcePointMarker&) = default;
};

// A box sample of a range mask, drawn on the image; lists tell markers apart by `id`.
struct RangeMaskSourceRegionMarker {
    brisane::Uuid id;
    brisane::MaskKind kind = brisane::MaskKind::colorRange;
    brisane::Rect rect;
    friend bool operator==(const RangeMaskSourceRegionMarker&, const RangeMaskSourceRegionMarker&) = default;
};

}  // namespace quessel

template <>
struct std::hash<quessel::EditorMaskCanvasTool::Kind> {
    std::size_t operator()(quessel::EditorMaskCanvasTool::Kind kind) const noexcept
    {
        return static_cast<std::size_t>(kind);
    }
};

template <>
struct std::hash<quessel::EditorBrushRecompositionToken> {
    std::size_t operator()(const quessel::EditorBrushRecompositionToken& token) const noexcept
    {
        return std::hash<brisane::Uuid>{}(token.id);
    }
};
