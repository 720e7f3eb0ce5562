/*
 * Turns a selection session's state into a display list in layer coordinates, with no drawing of
 * its own. buildSemanticSelectionScene maps the people's bounds through instanceOutlineCorners and
 * the guidance point through maskViewPoint, and leaves out whatever does not map. The result
 * depends on the inputs alone, so a caller can compare two scenes to see whether anything changed.
 */
#include "app/masking/SemanticSelectionScene.h"

namespace quessel {

namespace {

constexpr MaskEditColour accentColour{78 / 255.0, 141 / 255.0, 156 / 255.0, 1};
constexpr MaskEditColour white{1, 1, 1, 1};

SemanticOutlineShape outlineOf(int offset, const std::array<brisane::Point, 4>& corners, bool ticked)
{
    SemanticOutlineShape shape;
    shape.offset = offset;
    shape.corners = corners;
    shape.stroke = ticked ? accentColour : white;
    shape.lineWidth = ticked ? 3 : 2;
    shape.dashes = {6, 3};
    return shape;
}

}  // namespace

std::optional<std::array<brisane::Point, 4>> instanceOutlineCorners(const brisane::Rect& bounds,
                                                                    const brisane::Rect& rect,
                                                                    const MaskDisplayGeometry& geometry)
{
    // The corners go round the rectangle in turn, because the outline is later drawn through them
    // in this sequence.
    const std::array<brisane::Point, 4> source = {brisane::Point{bounds.minX(), bounds.minY()},
                                                  brisane::Point{bounds.maxX(), bounds.minY()},
                                                  brisane::Point{bounds.maxX(), bounds.maxY()},
                                                  brisane::Point{bounds.minX(), bounds.maxY()}};
    std::array<brisane::Point, 4> corners;
    for (std::size_t k = 0; k < source.size(); ++k) {
        const std::optional<brisane::Point> view = maskViewPoint(source[k], rect, geometry);
        if (!view)
            return std::nullopt;
        corners[k] = *view;
    }
    return corners;
}

SemanticSelectionScene buildSemanticSelectionScene(const SemanticSelectionInputs& inputs)
{
    SemanticSelectionScene scene;
    scene.catchesClicks = inputs.kind == brisane::MaskKind::object;
    // The stored offset is the index in detection order, not in outlines: when person 0 does not
    // map, the first outline carries offset 1. selectedOffsets uses the same numbering.
    if (inputs.kind == brisane::MaskKind::person && !inputs.onRegionsStep)
        for (std::size_t offset = 0; offset < inputs.instanceBounds.size(); ++offset)
            if (const auto corners = instanceOutlineCorners(inputs.instanceBounds[offset], inputs.rect, inputs.geometry))
                scene.outlines.push_back(
                    outlineOf(int(offset), *corners, inputs.selectedOffsets.contains(int(offset))));
    if (inputs.guidancePoint)
        if (const auto centre = maskViewPoint(*inputs.guidancePoint, inputs.rect, inputs.geometry)) {
            const double disc = 20 * inputs.textScale;  // 23, 26, 30 and 35 points for the four text sizes
            // At text scale 1.15 the disc is 20 × 1.15 = 23 points and the ring 23 × 0.75 = 17.25,
            // so the ring lies inside the disc.
            scene.marker = SemanticGuidanceMarker{*centre, disc, disc * 0.75};
        }
    return scene;
}

}  // namespace quessel
