/*
 * Takes mouse input over the image, shows the stroke while it is painted and hands the finished
 * one to the model. Press and move go through record, which feeds capture_ and draws new segments
 * into strokeLayer_; release finishes the capture, clears that image and calls the model. inputs_
 * is a snapshot of the model and the hover point, and both the ring and the repaint areas are
 * computed from it. Repaints therefore need the ring's bounds from before and after a change to
 * inputs_.
 */
#include "app/masking/BrushPaintingLayer.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>

#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceProperty.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"

namespace quessel {

using brisane::Point;

namespace {

Point pointOf(QPointF point)
{
    return {point.x(), point.y()};
}

QPointF qPointOf(Point point)
{
    return {point.x, point.y};
}

brisane::Rect rectOf(const QRectF& rect)
{
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

QColor colourOf(const MaskEditColour& colour)
{
    return QColor::fromRgbF(float(colour.red), float(colour.green), float(colour.blue), float(colour.opacity));
}

// Strokes end and join round; QPen measures dashes in pen widths.
QPen ringPen(const BrushRingCircle& circle)
{
    QPen pen(colourOf(circle.colour), circle.lineWidth);
    if (!circle.dashes.empty()) {
        QList<qreal> pattern;
        // A dash of 2 on a halo of width 3 becomes 2/3 pen widths, so halo and thin line have
        // dashes of equal length.
        for (double dash : circle.dashes)
            pattern.append(dash / circle.lineWidth);
        pen.setDashPattern(pattern);
    }
    return pen;
}

}  // namespace

BrushPaintingLayer::BrushPaintingLayer(WorkspaceModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
{
    setObjectName("brushPaintingLayer");
    // Without tracking, Qt sends moves only while a button is held, and the ring would not follow
    // a hovering pointer.
    setMouseTracking(true);
    readModel();
    // The brush's settings are not the canvas's: the ring follows them here.
    connect(&model_.notifier(), &WorkspaceModelNotifier::propertyChanged, this, [this](WorkspaceProperty property) {
        switch (property) {
        case WorkspaceProperty::maskBrushRadius:
        case WorkspaceProperty::maskBrushFeather:
        case WorkspaceProperty::maskBrushIntensity:
        case WorkspaceProperty::maskBrushRingPreviewActive:
            // A hidden layer skips the update; the next call of follow reads the current values.
            if (isVisible())
                follow(imageRect_);
            break;
        default: break;
        }
    });
}

// Refreshes the whole snapshot. imageRect_ must already hold the new rectangle, and the hover
// point comes from capture_, not from the model.
void BrushPaintingLayer::readModel()
{
    inputs_.rect = rectOf(imageRect_);
    inputs_.hover = capture_.hoverPosition();
    inputs_.ringPreviewActive = model_.maskBrushRingPreviewActive();
    inputs_.radius = model_.maskBrushRadius();
    inputs_.feather = model_.maskBrushFeather();
    inputs_.intensity = model_.maskBrushIntensity();
    inputs_.erase = model_.brushPaintMode() == brisane::MaskCombineMode::subtract;
}

void BrushPaintingLayer::follow(const QRectF& imageRect)
{
    // The old inputs and ring bounds are taken before readModel overwrites them. They serve to
    // detect a change and to repaint the place the ring leaves. The hover point is not compared,
    // because the mouse handlers store it and request their own repaint.
    const BrushOverlayInputs before = inputs_;
    const QRectF ringBefore = ringBounds();
    imageRect_ = imageRect;
    readModel();
    const bool same = before.rect.x == inputs_.rect.x && before.rect.y == inputs_.rect.y
        && before.rect.width == inputs_.rect.width && before.rect.height == inputs_.rect.height
        && before.ringPreviewActive == inputs_.ringPreviewActive && before.radius == inputs_.radius
        && before.feather == inputs_.feather && before.intensity == inputs_.intensity && before.erase == inputs_.erase;
    if (same)
        return;
    update(ringBefore.united(ringBounds()).toAlignedRect());
    // The stroke's opacity is applied when it is composited, so a new intensity alters the whole
    // stroke, not just the next segment.
    if (!strokeBounds_.isEmpty() && (before.intensity != inputs_.intensity || before.erase != inputs_.erase))
        update(strokeBounds_.toAlignedRect());
}

BrushLiveStrokeLook BrushPaintingLayer::liveStrokeLook() const
{
    return brushLiveStrokeLook(inputs_.erase, inputs_.intensity, inputs_.radius);
}

QRectF BrushPaintingLayer::ringBounds() const
{
    const std::optional<Point> centre = brushRingCentre(inputs_);
    if (!centre)
        return {};
    // The outermost halo reaches radius + 2: half a point for its larger diameter and 1.5 for half
    // its pen. The other 2 leave room for soft edges. Radius 24 gives a square with a side of 56.
    // If this is made too small, moving the ring leaves traces behind.
    const double reach = std::max(inputs_.radius, 1.0) + 4;
    return {centre->x - reach, centre->y - reach, 2 * reach, 2 * reach};
}

void BrushPaintingLayer::setHoverFrom(QPointF position)
{
    const QRectF before = ringBounds();
    // The position goes through capture_ together with the image rectangle and is then read back,
    // so inputs_ holds the hover point capture_ settled on.
    capture_.hover(pointOf(position), rectOf(imageRect_));
    inputs_.hover = capture_.hoverPosition();
    update(before.united(ringBounds()).toAlignedRect());
}

void BrushPaintingLayer::mousePressEvent(QMouseEvent* event)
{
    // Other buttons are ignored so that Qt offers the event to the parent widget.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    stroking_ = true;
    // The press itself is passed on as the first point, so a click without movement can still make
    // a dot.
    record(event->position());
}

void BrushPaintingLayer::mouseMoveEvent(QMouseEvent* event)
{
    // Both the flag and the held button are required; a move without the left button down counts
    // as hover even if stroking_ is still set.
    if (stroking_ && (event->buttons() & Qt::LeftButton))
        return record(event->position());
    setHoverFrom(event->position());
}

void BrushPaintingLayer::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !stroking_) {
        event->ignore();
        return;
    }
    stroking_ = false;
    // The stroke is taken out of capture_ and the live picture cleared before the model is called,
    // so the temporary stroke is gone by the time the model handles the real one. No result means
    // nothing is painted.
    const std::optional<FinishedBrushStroke> stroke = capture_.finish(rectOf(imageRect_), inputs_.radius);
    clearStroke();
    if (stroke)
        model_.paintBrushStroke(stroke->points, stroke->radius);
}

// A change of the drag: the ring follows the pointer, and a recorded point adds its segment.
void BrushPaintingLayer::record(QPointF position)
{
    const QRectF ringBefore = ringBounds();
    // The count must be read before drag, which may add a point. With 3 points before, the new
    // segment starts at index 2 and ends at the last point.
    const std::size_t count = capture_.points().size();
    const bool recorded = capture_.drag(pointOf(position), rectOf(imageRect_), inputs_.radius);
    inputs_.hover = capture_.hoverPosition();
    // The ring is repainted even when the point is not recorded, since the pointer may have moved
    // all the same.
    update(ringBefore.united(ringBounds()).toAlignedRect());
    if (!recorded)
        return;
    const QPointF to = qPointOf(capture_.points().back());
    // A single point shows as a dot: a line to a tenth of a point beside it.
    const QPointF from = count == 0 ? to : qPointOf(capture_.points()[count - 1]);
    drawSegment(from, count == 0 ? to + QPointF(0.1, 0) : to);
}

void BrushPaintingLayer::drawSegment(QPointF from, QPointF to)
{
    const double ratio = devicePixelRatioF();
    const QSize pixels(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
    // The image is measured in device pixels: a width of 801 points at a ratio of 1.5 needs 1202.
    // When size or ratio differs, a new transparent image replaces the old one, and strokeBounds_
    // is emptied with it because it describes what has been drawn there.
    if (strokeLayer_.size() != pixels || strokeLayer_.devicePixelRatio() != ratio) {
        strokeLayer_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        strokeLayer_.setDevicePixelRatio(ratio);
        strokeLayer_.fill(Qt::transparent);
        strokeBounds_ = {};
    }
    const BrushLiveStrokeLook look = liveStrokeLook();
    MaskEditColour opaque = look.colour;
    // Segments are drawn opaque and paintEvent applies the opacity once. Drawing them translucent
    // here would darken each joint where round caps overlap.
    opaque.opacity = 1;
    QPainter painter(&strokeLayer_);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(colourOf(opaque), look.lineWidth);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.drawLine(from, to);
    // Half the pen width covers the round caps, and 2 more covers soft edges; radius 24 gives 26.
    // normalized is needed because a stroke going left or up would otherwise yield a rectangle of
    // negative size.
    const double reach = look.lineWidth / 2 + 2;
    const QRectF segment = QRectF(from, to).normalized().adjusted(-reach, -reach, reach, reach);
    strokeBounds_ = strokeBounds_.united(segment);
    update(segment.toAlignedRect());
}

void BrushPaintingLayer::clearStroke()
{
    // Empty bounds mean there is nothing to erase, and this also avoids opening a painter on an
    // image that was never created.
    if (strokeBounds_.isEmpty())
        return;
    QPainter painter(&strokeLayer_);
    // Source mode replaces the pixels. With the default mode, painting transparent over them would
    // change nothing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(strokeBounds_, Qt::transparent);
    update(strokeBounds_.toAlignedRect());
    strokeBounds_ = {};
}

void BrushPaintingLayer::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF exposed = event->rect();
    if (!strokeBounds_.isEmpty() && exposed.intersects(strokeBounds_)) {
        // Only the exposed part of the stroke is composited, so a small update stays cheap however
        // long the stroke is.
        const QRectF area = exposed.intersected(strokeBounds_);
        const double ratio = strokeLayer_.devicePixelRatio();
        painter.setOpacity(liveStrokeLook().opacity);
        // The target is in points but the source rectangle is in image pixels: at a ratio of 2, x
        // = 10 reads from pixel 20.
        painter.drawImage(area, strokeLayer_,
                          QRectF(area.x() * ratio, area.y() * ratio, area.width() * ratio, area.height() * ratio));
        painter.setOpacity(1);
    }
    // The ring is drawn after the stroke and at full opacity, so it stays visible on top of it.
    if (const std::optional<Point> centre = brushRingCentre(inputs_)) {
        const QPixmap& ring = ringPicture();
        const QSizeF size = ring.deviceIndependentSize();
        painter.drawPixmap(QPointF(centre->x - size.width() / 2, centre->y - size.height() / 2), ring);
    }
}

// The circles of the display list around the picture's centre.
const QPixmap& BrushPaintingLayer::ringPicture()
{
    const double ratio = devicePixelRatioF();
    // The picture depends only on radius, feather and pixel ratio, so moving the pointer reuses
    // it. Anything else that comes to affect the ring's look must join this test, or an outdated
    // ring is shown.
    if (!ringPicture_.isNull() && ringPictureRadius_ == inputs_.radius && ringPictureFeather_ == inputs_.feather
        && ringPicture_.devicePixelRatio() == ratio)
        return ringPicture_;
    BrushOverlayInputs around = inputs_;
    const double reach = std::ceil(std::max(inputs_.radius, 1.0) + 4);
    // Setting the hover point makes brushRingCentre return the picture's middle, whatever the real
    // pointer or preview state. For radius 24 the middle is at 28, and at a ratio of 2 the picture
    // is 112 pixels wide.
    around.hover = Point{reach, reach};
    ringPicture_ = QPixmap(QSize(int(std::ceil(2 * reach * ratio)), int(std::ceil(2 * reach * ratio))));
    ringPicture_.setDevicePixelRatio(ratio);
    ringPicture_.fill(Qt::transparent);
    QPainter painter(&ringPicture_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    for (const BrushRingCircle& circle : brushRingCircles(around)) {
        painter.setPen(ringPen(circle));
        painter.drawEllipse(qPointOf(circle.centre), circle.diameter / 2, circle.diameter / 2);
    }
    ringPictureRadius_ = inputs_.radius;
    ringPictureFeather_ = inputs_.feather;
    return ringPicture_;
}

void BrushPaintingLayer::leaveEvent(QEvent* event)
{
    const QRectF before = ringBounds();
    capture_.endHover();
    inputs_.hover.reset();
    update(before.toAlignedRect());
    QWidget::leaveEvent(event);
}

// Hiding abandons a running stroke: with stroking_ false, a later release is ignored and the model
// gets no stroke. The live picture is cleared as well, so it does not reappear when the layer is
// shown again.
void BrushPaintingLayer::hideEvent(QHideEvent* event)
{
    capture_.endHover();
    capture_.cancel();
    inputs_.hover.reset();
    stroking_ = false;
    clearStroke();
    QWidget::hideEvent(event);
}

}  // namespace quessel
