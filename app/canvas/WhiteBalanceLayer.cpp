/*
 * Turns a drag with either button over the fitted image into one normalised point for the model to
 * measure. Left drags are tracked here and right drags by rightDrag_, but both go through dragTo
 * while held and endPick on release. While dragPoint_ is set it overrides the model's marker
 * point, and placeMarker carries whichever applies to the marker widget. Points arrive in layer
 * coordinates, are moved to canvas-area coordinates for the marker and are scaled to 0 to 1 for
 * the model.
 */
#include "app/canvas/WhiteBalanceLayer.h"

#include <algorithm>

#include <QGuiApplication>
#include <QMouseEvent>

#include "app/canvas/ActiveFrameImages.h"
#include "app/canvas/CanvasContent.h"
#include "app/canvas/WhiteBalanceMarker.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceViewModes.h"

namespace quessel {

WhiteBalanceLayer::WhiteBalanceLayer(WorkspaceModel& model, QWidget* canvasArea)
    : CanvasToolLayer(model, canvasArea)
    , rightDrag_([this](QPointF point) { dragTo(point); }, [this](QPointF point) { endPick(point); })
    , marker_(new WhiteBalanceMarker(canvasArea))
{
    setObjectName("whiteBalanceLayer");
    // Without tracking, moves would arrive only with a button held, and plain hovering would not
    // renew the crosshair.
    setMouseTracking(true);
    // Right presses are the pick's, never a context menu's (the canvas's own included).
    setContextMenuPolicy(Qt::PreventContextMenu);
}

bool WhiteBalanceLayer::isPresent() const
{
    // An empty optional compares unequal to a value, so having no active tool also ends here.
    if (model_.activeTool() != WorkspaceModel::Tool::whiteBalance)
        return false;
    const ActiveFrameImages images = activeFrameImages(model_);
    return images.hasActiveFrame && !(images.positive.isNull() && images.source.isNull()) && showsFittedView(model_);
}

QRectF WhiteBalanceLayer::imageRectInCanvas() const
{
    const QPoint offset = geometry().topLeft();
    return fittedSizingRect().translated(offset);
}

QRect WhiteBalanceLayer::layerGeometry(const QRect&) const
{
    // Rounds outwards, so a fractional image edge stays covered: a span from 10.4 to 20.2 becomes
    // 10 to 21. The image may therefore start a fraction inside the layer, which is why positions
    // are computed from imageRect and not from the widget's own size.
    return imageRectInCanvas().toAlignedRect();
}

QRectF WhiteBalanceLayer::imageRect() const
{
    return imageRectInCanvas().translated(-QPointF(geometry().topLeft()));
}

std::optional<QPointF> WhiteBalanceLayer::markerPosition() const
{
    if (dragPoint_)
        return dragPoint_;
    const std::optional<brisane::Point> marker = model_.whiteBalanceMarkerDisplayPoint();
    if (!marker)
        return std::nullopt;
    const QRectF image = imageRect();
    // The model's point is a fraction of the image: with the left edge at 0.5 and a width of 400,
    // an x of 0.25 lands at 100.5.
    return QPointF(image.left() + image.width() * marker->x, image.top() + image.height() * marker->y);
}

QPointF WhiteBalanceLayer::clampedIntoImage(QPointF position) const
{
    const QRectF image = imageRect();
    return {std::clamp(position.x(), image.left(), image.right()), std::clamp(position.y(), image.top(), image.bottom())};
}

void WhiteBalanceLayer::dragTo(QPointF position)
{
    dragPoint_ = clampedIntoImage(position);
    placeMarker();
}

void WhiteBalanceLayer::endPick(QPointF position)
{
    // Cleared before the marker is placed, so the marker falls back to the model's point. This
    // happens even when the image is empty and no measurement follows.
    dragPoint_.reset();
    placeMarker();
    const QRectF image = imageRect();
    // Written as negated comparisons so that NaN is refused along with zero and negative sizes;
    // the divisions below depend on it.
    if (!(image.width() > 0) || !(image.height() > 0))
        return;
    const QPointF clamped = clampedIntoImage(position);
    // Clamping keeps both fractions within 0 to 1, ends included: with the left edge at 0.5 and a
    // width of 400, a release at x = 500 becomes 400.5 and gives 1.
    model_.measureNeutralPatch({(clamped.x() - image.left()) / image.width(), (clamped.y() - image.top()) / image.height()});
}

void WhiteBalanceLayer::modelChanged()
{
    placeMarker();
}

void WhiteBalanceLayer::placeMarker()
{
    const std::optional<QPointF> position = markerPosition();
    marker_->place(position ? std::optional<QPointF>(mapToParent(*position)) : std::nullopt, textScale());
}

void WhiteBalanceLayer::mousePressEvent(QMouseEvent* event)
{
    if (rightDrag_.mousePress(*event))
        return;
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    leftDragging_ = true;
    dragTo(event->position());
}

void WhiteBalanceLayer::mouseMoveEvent(QMouseEvent* event)
{
    pushCrosshair();
    // Both tests matter: the flag says the press began on this layer and was not dropped by
    // hideEvent, the button state that it is still held.
    if (leftDragging_ && (event->buttons() & Qt::LeftButton)) {
        dragTo(event->position());
        return;
    }
    rightDrag_.mouseMove(*event);
}

void WhiteBalanceLayer::mouseReleaseEvent(QMouseEvent* event)
{
    if (rightDrag_.mouseRelease(*event))
        return;
    if (event->button() != Qt::LeftButton || !leftDragging_)
        return QWidget::mouseReleaseEvent(event);
    leftDragging_ = false;
    endPick(event->position());
}

void WhiteBalanceLayer::pushCrosshair()
{
    cursor_.push(Qt::CrossCursor);
    // Replaces the top override cursor in place, so repeating it on every move does not deepen the
    // cursor stack.
    QGuiApplication::changeOverrideCursor(QCursor(Qt::CrossCursor));
}

void WhiteBalanceLayer::enterEvent(QEnterEvent* event)
{
    pushCrosshair();
    QWidget::enterEvent(event);
}

void WhiteBalanceLayer::leaveEvent(QEvent* event)
{
    cursor_.pop();
    QWidget::leaveEvent(event);
}

void WhiteBalanceLayer::hideEvent(QHideEvent* event)
{
    // Hiding in mid-drag abandons the pick: both drag states are dropped without endPick, so
    // nothing is measured and a later release finds no drag to end.
    cursor_.pop();
    dragPoint_.reset();
    leftDragging_ = false;
    rightDrag_.reset();
    marker_->hide();
    QWidget::hideEvent(event);
}

}  // namespace quessel
