/*
 * Turns heal strokes and source handles into outlines and paints them. An outline holds geometry
 * and an emphasis, and lookOf supplies the colours and widths that both its bounds and its
 * painting use. A drawing goes down in two passes clipped to its rect, the repairs first and the
 * source outline over them.
 */
#include "app/canvas/HealOutline.h"

#include <cmath>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include "app/canvas/HealSourceHandle.h"

namespace quessel {

namespace {

// An outline is stroked twice along the same path, a wide dark line first and a narrower coloured
// one over it, so it shows on light and dark images. Without a fillOpacity the circles are not
// filled.
struct OutlineLook {
    QColor colour;
    double darkOpacity;
    double darkWidth;
    double colourOpacity;
    double colourWidth;
    std::optional<double> fillOpacity;
};

// The on-image accent shared with the mask edit layer.
const QColor accent = QColor::fromRgbF(0.12f, 0.52f, 1.0f);

OutlineLook lookOf(HealOutline::Emphasis emphasis)
{
    switch (emphasis) {
    case HealOutline::Emphasis::quiet:
        return {Qt::white, 0.35, 2, 0.5, 1, std::nullopt};
    case HealOutline::Emphasis::strong:
        return {accent, 0.6, 3, 0.9, 1.5, std::nullopt};
    case HealOutline::Emphasis::lifted:
        return {accent, 0.7, 4.5, 1.0, 2.5, 0.2};
    }
    return {};
}

QColor withOpacity(QColor colour, double opacity)
{
    colour.setAlphaF(float(opacity));
    return colour;
}

// Dividing by the width gives both strokes of a dashed outline the same period of 9 units, so
// their dashes stay aligned. At width 3 the pattern is 5/3 and 4/3 pen widths, which is 5 and 4
// units.
QPen outlinePen(const QColor& colour, double width, bool dashed)
{
    QPen pen(colour, width);
    pen.setMiterLimit(10);
    if (dashed)
        pen.setDashPattern({5 / width, 4 / width});  // Qt counts dashes in pen widths
    return pen;
}

}  // namespace

QRectF HealOutline::bounds() const
{
    QRectF box;
    for (const QRectF& circle : circles)
        box = box.isNull() ? circle : box.united(circle);
    if (lineStart && lineEnd) {
        // Normalised because the end may lie left of or above the start, which would give a
        // negative size.
        const QRectF line = QRectF(*lineStart, *lineEnd).normalized();
        box = box.isNull() ? line : box.united(line);
    }
    // Half of the dark stroke lies outside the path, so growing by its full width leaves room for
    // soft edges: a quiet outline needs 1 unit and gets 2.
    const double grow = lookOf(emphasis).darkWidth;
    return box.adjusted(-grow, -grow, grow, grow);
}

HealOutline repairOutline(const HealStrokeSource& source, const QRectF& imageRect)
{
    HealOutline outline;
    for (const HealDabSource& dab : source.dabs)
        outline.circles.push_back(healDabCircle(dab, imageRect));
    return outline;
}

HealOutline sourceOutline(const HealSourceHandle& handle, bool lifted)
{
    // The members are filled by position, so this list must follow their order in HealOutline.
    return {handle.circles, handle.lineStart, handle.lineEnd,
            lifted ? HealOutline::Emphasis::lifted : HealOutline::Emphasis::strong, handle.dashed};
}

void paintHealOutline(QPainter& painter, const HealOutline& outline)
{
    const OutlineLook look = lookOf(outline.emphasis);
    const QRectF box = outline.bounds();
    // The box cannot tell an empty outline, as its growth gives it a size even without geometry.
    if (outline.circles.empty() && !(outline.lineStart && outline.lineEnd))
        return;

    QPainterPath circles;
    circles.setFillRule(Qt::WindingFill);  // overlaps are filled once, not left out
    for (const QRectF& circle : outline.circles)
        circles.addEllipse(circle);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (look.fillOpacity)
        painter.fillPath(circles, withOpacity(look.colour, *look.fillOpacity));

    // The strokes on a layer of their own, so clearing inside the circles leaves the fill.
    const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The layer is sized in device pixels but drawn in logical units: at a ratio of 2, a 50 by 30
    // box gets 100 by 60 pixels.
    QImage layer((box.size() * scale).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(scale);
    layer.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the layer is drawn onto the target.
        QPainter strokes(&layer);
        strokes.setRenderHint(QPainter::Antialiasing);
        strokes.translate(-box.topLeft());
        QPainterPath path = circles;
        if (outline.lineStart && outline.lineEnd) {
            path.moveTo(*outline.lineStart);
            path.lineTo(*outline.lineEnd);
        }
        strokes.strokePath(path, outlinePen(withOpacity(Qt::black, look.darkOpacity), look.darkWidth, outline.dashed));
        strokes.strokePath(path, outlinePen(withOpacity(look.colour, look.colourOpacity), look.colourWidth,
                                            outline.dashed));
        if (outline.circles.size() > 1) {
            strokes.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            strokes.setPen(Qt::NoPen);
            strokes.setBrush(Qt::black);
            const double inset = look.darkWidth / 2;
            // The inset stops the erasing at the inner edge of the dark stroke, so the union's
            // outer ring survives while arcs inside another circle go. A lifted circle 40 wide is
            // erased over 35.5. Circles no wider than the stroke are skipped, as the inset would
            // leave them no size.
            for (const QRectF& circle : outline.circles)
                if (circle.width() > look.darkWidth)
                    strokes.drawEllipse(circle.adjusted(inset, inset, -inset, -inset));
        }
    }
    painter.drawImage(box.topLeft(), layer);
    painter.restore();
}

QRectF HealRepairsDrawing::sourceOutlineArea() const
{
    return sourceOutline ? sourceOutline->bounds().intersected(rect) : QRectF();
}

void paintHealRepairs(QPainter& painter, const HealRepairsDrawing& drawing)
{
    painter.save();
    painter.setClipRect(drawing.rect);
    for (const HealStrokeSource& source : drawing.sources)
        paintHealOutline(painter, repairOutline(source, drawing.rect));
    painter.restore();
}

void paintHealSourceOutline(QPainter& painter, const HealRepairsDrawing& drawing)
{
    if (!drawing.sourceOutline)
        return;
    painter.save();
    painter.setClipRect(drawing.rect);
    paintHealOutline(painter, *drawing.sourceOutline);
    painter.restore();
}

void paintHealRepairsDrawing(QPainter& painter, const HealRepairsDrawing& drawing)
{
    paintHealRepairs(painter, drawing);
    paintHealSourceOutline(painter, drawing);
}

}  // namespace quessel
