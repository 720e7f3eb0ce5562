#pragma once

// What the mask edit layer shows while a people or object session is open, as a display list
// built from the model's state without Qt: whether the layer catches the object click, the
// dashed outline of each detected person (accent and 3 points when ticked, white and 2 points
// otherwise; none on the regions step) and the marker of the last object click, sized by the
// text size. Coordinates are the edit layer's.

#include <array>
#include <optional>
#include <set>
#include <vector>

#include "Brisane/model/MaskKind.h"
#include "Brisane/platform/Point.h"
#include "Brisane/platform/Rect.h"
#include "app/masking/MaskEditGeometry.h"
#include "app/masking/MaskEditScene.h"

namespace quessel {

// A person's outline: a closed four-sided path through the layer points of its bounds' corners.
struct SemanticOutlineShape {
    int offset = 0;
    std::array<brisane::Point, 4> corners;
    MaskEditColour stroke;
    double lineWidth = 0;
    // In points: on, off.
    std::array<double, 2> dashes{};
    // Black at 80 %, 1 point around, not offset.
    bool shadow = true;
    friend bool operator==(const SemanticOutlineShape&, const SemanticOutlineShape&) = default;
};

// The marker of the last object click: a black disc at 70 % under a white 2-point ring.
struct SemanticGuidanceMarker {
    brisane::Point centre;
    double discDiameter = 0;
    double ringDiameter = 0;
    friend bool operator==(const SemanticGuidanceMarker&, const SemanticGuidanceMarker&) = default;
};

struct SemanticSelectionScene {
    bool catchesClicks = false;
    std::vector<SemanticOutlineShape> outlines;
    std::optional<SemanticGuidanceMarker> marker;
    friend bool operator==(const SemanticSelectionScene&, const SemanticSelectionScene&) = default;
};

struct SemanticSelectionInputs {
    brisane::MaskKind kind = brisane::MaskKind::person;
    // The normalised source bounds of the detected instances, in detection order.
    std::vector<brisane::Rect> instanceBounds;
    std::set<int> selectedOffsets;
    bool onRegionsStep = false;
    std::optional<brisane::Point> guidancePoint;
    brisane::Rect rect;
    MaskDisplayGeometry geometry;
    double textScale = 1.15;
};

// The four corners of `bounds` on the layer, (min x, min y), (max x, min y), (max x, max y),
// (min x, max y); none when one of them does not map.
std::optional<std::array<brisane::Point, 4>> instanceOutlineCorners(const brisane::Rect& bounds,
                                                                    const brisane::Rect& rect,
                                                                    const MaskDisplayGeometry& geometry);

SemanticSelectionScene buildSemanticSelectionScene(const SemanticSelectionInputs& inputs);

}  // namespace quessel
