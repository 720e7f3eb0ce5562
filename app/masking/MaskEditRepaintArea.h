#pragma once

// Where the mask edit layer paints again when its display list changes: the places of the shapes
// that one list has and the other lacks. A line, and an ellipse's outline, count as a chain of
// short pieces, each boxed with room for the stroke and shadow, so that a long slanting gradient
// moved by one handle, or a moved ellipse, repaints a band along its old and new places, not the
// whole box around them.

#include <optional>
#include <vector>

#include <QRegion>

#include "app/masking/MaskEditScene.h"

namespace quessel {

// The part of the layer a shape paints on, in whole pixels.
QRegion maskEditShapeArea(const MaskEditShape& shape);

// The areas of a display list's shapes, by their place in the list, each worked out the first
// time it is asked for.
class MaskEditShapeAreas {
public:
    MaskEditShapeAreas() = default;
    explicit MaskEditShapeAreas(const MaskEditScene& scene);

    const QRegion& of(const MaskEditScene& scene, std::size_t index);
    // Takes the area of a shape at `index` that is the same as the shape at `from` of another
    // list, when that one is known.
    void carryOver(std::size_t index, const MaskEditShapeAreas& other, std::size_t from);

private:
    std::vector<std::optional<QRegion>> areas_;
};

// The area where two display lists differ.
QRegion maskEditChangedArea(const MaskEditScene& before, const MaskEditScene& after);
// The same with the lists' areas at hand: the shapes `after` shares with `before` take their
// known areas over, and only the areas of the shapes that differ are worked out.
QRegion maskEditChangedArea(const MaskEditScene& before, MaskEditShapeAreas& beforeAreas, const MaskEditScene& after,
                            MaskEditShapeAreas& afterAreas);

}  // namespace quessel
