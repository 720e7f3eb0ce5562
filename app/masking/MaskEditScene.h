#pragma once

// What the mask edit layer shows and where it takes the pointer, as a display list built from
// the model's state without Qt: which of the layer's six children are present, the shapes the
// layer paints (in drawing order, with their strokes, fills, widths, dashes and opacities), the
// handles that a left press grabs, and the zones of the linear gradients for the right button.
// The layer's paintEvent draws the shapes as they stand; tests read them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Brisane/platform/Point.h"
#include "Brisane/platform/Rect.h"
#include "Brisane/platform/Uuid.h"
#include "app/masking/MaskEditGeometry.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"

namespace brisane {
struct MaskLayer;
}  // namespace brisane

namespace quessel {

// The children of the layer, back to front.
enum class MaskEditChild : std::uint8_t { overlay, selection, brush, handles, placement, rangeSampling };

// An sRGB colour with its opacity, each 0…1.
struct MaskEditColour {
    double red = 0;
    double green = 0;
    double blue = 0;
    double opacity = 1;
    friend bool operator==(const MaskEditColour&, const MaskEditColour&) = default;
};

// The blue of the on-image marks of the mask tools.
inline constexpr MaskEditColour maskEditBlue{0.12, 0.52, 1.0, 1.0};

enum class MaskEditShapeKind : std::uint8_t {
    maskMap,     // black under the mask image, framed to `size` at `centre`
    maskTint,    // red at `fill`'s opacity where the mask image is white, framed to `size` at `centre`
    line,        // from `centre` to `to`
    ellipse,     // axes `size` (full widths), turned by `turnDegrees` on the screen, at `centre`
    circle,      // diameter `size.width` at `centre`
    knobSymbol,  // the turn symbol, `size.width` points, at `centre`
};

struct MaskEditShape {
    MaskEditShapeKind kind = MaskEditShapeKind::line;
    MaskEditChild child = MaskEditChild::handles;
    brisane::Point centre;
    brisane::Point to;
    brisane::Size size;
    double turnDegrees = 0;
    std::optional<MaskEditColour> fill;
    std::optional<MaskEditColour> stroke;
    double lineWidth = 0;
    // Strokes end flat and join mitred up to this limit.
    double miterLimit = 10;
    std::vector<double> dashes;
    // A black shadow at 0.7 opacity, 1 point wide, not offset.
    bool shadow = false;
    bool bold = false;
    friend bool operator==(const MaskEditShape&, const MaskEditShape&) = default;
};

// What a left press on a handle does.
enum class MaskEditHandleRole : std::uint8_t { linearStart, linearEnd, radialCentre, radialAxisX, radialAxisY, radialTurn };

// A handle of the selected layer's gradients, hit within `hitRadius` of `centre`. For a turn
// knob `pivot` is the ellipse's centre on the layer.
struct MaskEditHandle {
    MaskEditHandleRole role = MaskEditHandleRole::linearStart;
    brisane::Uuid layerID;
    brisane::Uuid componentID;
    brisane::Point centre;
    double hitRadius = 0;
    std::string help;
    brisane::Point pivot;
    friend bool operator==(const MaskEditHandle&, const MaskEditHandle&) = default;
};

struct MaskEditScene {
    std::vector<MaskEditChild> children;
    std::vector<MaskEditShape> shapes;
    // In drawing order: the last one lies on top.
    std::vector<MaskEditHandle> handles;
    // The selected layer's linear gradients for the right button, in component order.
    std::vector<LinearDragZone> zones;

    bool has(MaskEditChild child) const;
    // The topmost handle whose hit area holds `point`.
    std::optional<MaskEditHandle> handleAt(brisane::Point point) const;
};

// The model's state the layer is drawn from. `selectedLayer` points into the active recipe and
// is read only while the scene is built.
struct MaskEditSceneInputs {
    brisane::Rect rect;
    MaskDisplayGeometry geometry;
    double aspect = 1;
    double textScale = 1.15;
    bool overlayVisible = false;
    bool mapVisible = false;
    bool hasOverlayImage = false;
    // A range session that creates a layer, or whose component has no sample yet.
    bool overlayHidden = false;
    bool rangeSessionActive = false;
    bool semanticSessionActive = false;
    bool hasBrushTarget = false;
    std::optional<WorkspaceModel::LinearPlacement> placement;
    std::optional<brisane::Uuid> selectedLayerID;
    const brisane::MaskLayer* selectedLayer = nullptr;
};

MaskEditScene buildMaskEditScene(const MaskEditSceneInputs& inputs);

}  // namespace quessel
