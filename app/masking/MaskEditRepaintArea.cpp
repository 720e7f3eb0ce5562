/*
 * Works out which pixels to repaint when one display list replaces another. maskEditChangedArea
 * matches shapes by equality: a shape without a partner adds its area, and a matched one passes on
 * its area if that is already known. MaskEditShapeAreas holds those areas by index, so it must be
 * used with the very list it was built for.
 */
#include "app/masking/MaskEditRepaintArea.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QRectF>

namespace quessel {

namespace {

// The longest piece of a line that is boxed on its own.
constexpr double linePieceLength = 24;

// Rounds outward to whole pixels: a span from 10.2 to 20.7 becomes 10 to 21, so partly covered
// edge pixels are included.
QRect boxAround(double left, double top, double right, double bottom)
{
    return QRectF(QPointF(left, top), QPointF(right, bottom)).toAlignedRect();
}

// Room beyond a stroked outline for half the stroke, its shadow and the antialiasing.
double strokeMargin(const MaskEditShape& shape)
{
    return shape.lineWidth + 3;
}

QRegion lineArea(const MaskEditShape& shape)
{
    const double margin = strokeMargin(shape);
    const double dx = shape.to.x - shape.centre.x;
    const double dy = shape.to.y - shape.centre.y;
    // A line of length 100 gives 100 / 24, rounded up to 5 pieces of 20. A line of no length still
    // gets one piece, so its stroke margin is covered.
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::hypot(dx, dy) / linePieceLength)));
    QRegion area;
    for (int piece = 0; piece < pieces; ++piece) {
        const double from = double(piece) / pieces;
        const double to = double(piece + 1) / pieces;
        const double x0 = shape.centre.x + dx * from;
        const double y0 = shape.centre.y + dy * from;
        const double x1 = shape.centre.x + dx * to;
        const double y1 = shape.centre.y + dy * to;
        area += boxAround(std::min(x0, x1) - margin, std::min(y0, y1) - margin, std::max(x0, x1) + margin,
                          std::max(y0, y1) + margin);
    }
    return area;
}

// The turned ellipse's outline as a chain of short chords, each boxed with room for the stroke
// and for the arc's bulge beyond its chord: a ring, not the box with the inside, which the outline
// never paints.
QRegion ellipseArea(const MaskEditShape& shape)
{
    const double a = shape.size.width / 2;
    const double b = shape.size.height / 2;
    const double turn = shape.turnDegrees * std::numbers::pi / 180;
    // An approximation of the perimeter is enough, as it only sets the number of chords. With both
    // semi-axes 50 it is about 314, which gives 14 pieces.
    const double perimeter = 2 * std::numbers::pi * std::sqrt((a * a + b * b) / 2);
    const int pieces = std::max(8, static_cast<int>(std::ceil(perimeter / linePieceLength)));
    // The farthest an arc can stand off its chord, taken for a circle of the longer semi-axis and
    // so enough for the ellipse too. For radius 50 and 14 pieces it is about 1.25.
    const double bulge = std::max(a, b) * (1 - std::cos(std::numbers::pi / pieces));
    const double margin = strokeMargin(shape) + bulge;
    const auto pointAt = [&](int piece) {
        const double angle = 2 * std::numbers::pi * piece / pieces;
        const double x = a * std::cos(angle);
        const double y = b * std::sin(angle);
        return QPointF(shape.centre.x + x * std::cos(turn) - y * std::sin(turn),
                       shape.centre.y + x * std::sin(turn) + y * std::cos(turn));
    };
    QRegion area;
    QPointF from = pointAt(0);
    // Runs up to and including the last index, whose angle is a full turn, so the final chord
    // closes the ring.
    for (int piece = 1; piece <= pieces; ++piece) {
        const QPointF to = pointAt(piece);
        area += boxAround(std::min(from.x(), to.x()) - margin, std::min(from.y(), to.y()) - margin,
                          std::max(from.x(), to.x()) + margin, std::max(from.y(), to.y()) + margin);
        from = to;
    }
    return area;
}

QRegion frameArea(const MaskEditShape& shape, double margin)
{
    const double halfWidth = shape.size.width / 2 + margin;
    const double halfHeight = shape.size.height / 2 + margin;
    return boxAround(shape.centre.x - halfWidth, shape.centre.y - halfHeight, shape.centre.x + halfWidth,
                     shape.centre.y + halfHeight);
}

}  // namespace

QRegion maskEditShapeArea(const MaskEditShape& shape)
{
    switch (shape.kind) {
    case MaskEditShapeKind::line: return lineArea(shape);
    case MaskEditShapeKind::ellipse: return ellipseArea(shape);
    case MaskEditShapeKind::circle: {
        // A circle's extent is its width alone, so the width stands in for the height before the
        // frame is taken.
        MaskEditShape round = shape;
        round.size.height = shape.size.width;
        return frameArea(round, strokeMargin(shape));
    }
    // The turn symbol's arrow head reaches a little beyond its size.
    case MaskEditShapeKind::knobSymbol: return frameArea(shape, 0.1 * shape.size.width + 1);
    case MaskEditShapeKind::maskMap:
    case MaskEditShapeKind::maskTint: break;
    }
    return frameArea(shape, 1);
}

MaskEditShapeAreas::MaskEditShapeAreas(const MaskEditScene& scene)
    : areas_(scene.shapes.size())
{
}

// Fills the slot on first use. The reference points into this object and ends with it or when it
// is assigned anew.
const QRegion& MaskEditShapeAreas::of(const MaskEditScene& scene, std::size_t index)
{
    std::optional<QRegion>& area = areas_[index];
    if (!area)
        area = maskEditShapeArea(scene.shapes[index]);
    return *area;
}

// An area already known here stays. If the other list never worked its area out, the slot stays
// empty and is filled on demand.
void MaskEditShapeAreas::carryOver(std::size_t index, const MaskEditShapeAreas& other, std::size_t from)
{
    if (!areas_[index])
        areas_[index] = other.areas_[from];
}

QRegion maskEditChangedArea(const MaskEditScene& before, const MaskEditScene& after)
{
    MaskEditShapeAreas beforeAreas(before);
    MaskEditShapeAreas afterAreas(after);
    return maskEditChangedArea(before, beforeAreas, after, afterAreas);
}

QRegion maskEditChangedArea(const MaskEditScene& before, MaskEditShapeAreas& beforeAreas, const MaskEditScene& after,
                            MaskEditShapeAreas& afterAreas)
{
    QRegion area;
    std::vector<bool> kept(before.shapes.size(), false);
    for (std::size_t index = 0; index < after.shapes.size(); ++index) {
        const auto same = std::ranges::find(before.shapes, after.shapes[index]);
        if (same == before.shapes.end()) {
            // Asking through afterAreas also stores the result there, ready for when this list is
            // the old one in the next comparison.
            area += afterAreas.of(after, index);
            continue;
        }
        const auto from = std::size_t(same - before.shapes.begin());
        kept[from] = true;
        afterAreas.carryOver(index, beforeAreas, from);
    }
    // The search stops at the first equal shape, so a duplicate in the old list is left unmarked.
    // The second look at the new list keeps such a twin from counting as removed.
    for (std::size_t index = 0; index < before.shapes.size(); ++index)
        if (!kept[index] && std::ranges::find(after.shapes, before.shapes[index]) == after.shapes.end())
            area += beforeAreas.of(before, index);
    return area;
}

}  // namespace quessel
