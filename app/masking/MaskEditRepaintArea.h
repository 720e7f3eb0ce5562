#pragma once

// Where the mask edit layer paints again when its display list changes: the places of the shapes
// that one list has and the other lacks. A line, and an ellipse's outline, count as a chain of
// short pieces, each boxed with room for the stroke and shadow, so that a long slanting gradient
// moved by one handle, or a moved ellipse, repaints a band along its old and new places, not the
// whole box around them.

#include <vector>

#include <QRegion>

#include "app/masking/MaskEditScene.h"

namespace quessel {

// The part of the layer a shape paints on, in whole pixels.
QRegion maskEditShapeArea(const MaskEditShape& shape);
// The area of each shape of the list, in its order.
std::vector<QRegion> maskEditShapeAreas(const MaskEditScene& scene);

// The area where two display lists differ.
QRegion maskEditChangedArea(const MaskEditScene& before, const MaskEditScene& after);
// The same, with the areas of the two lists' shapes (maskEditShapeAreas) already at hand.
QRegion maskEditChangedArea(const MaskEditScene& before, const std::vector<QRegion>& beforeAreas,
                            const MaskEditScene& after, const std::vector<QRegion>& afterAreas);

}  // namespace quessel
