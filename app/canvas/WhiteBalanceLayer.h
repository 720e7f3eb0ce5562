#pragma once

#include <optional>

#include <QPointF>

#include "app/canvas/CanvasToolLayer.h"
#include "app/canvas/CursorPush.h"
#include "app/canvas/WhiteBalanceRightDragCatcher.h"

namespace quessel {

class WhiteBalanceMarker;

// The white-balance eyedropper's layer: exactly over the displayed image R while the tool is
// active and the frame has an image to show. A press of either button moves the marker with
// the pointer, clamped into the image; the release hands the point, normalised to the image,
// to the model's measureNeutralPatch. Otherwise the marker sits where the last measurement
// was taken; it is drawn by a WhiteBalanceMarker above the layer so that it shows whole at the
// image's edge. Over the layer the pointer is a crosshair: pushed once, popped once.
class WhiteBalanceLayer : public CanvasToolLayer {
    Q_OBJECT

public:
    WhiteBalanceLayer(WorkspaceModel& model, QWidget* canvasArea);

    bool isPresent() const override;
    QRect layerGeometry(const QRect& canvas) const override;
    // R in this layer's coordinates: (0, 0) at its top-left corner.
    QRectF imageRect() const;
    // Where the marker is drawn, in this layer's coordinates; none when there is none.
    std::optional<QPointF> markerPosition() const;
    std::optional<QPointF> dragPoint() const { return dragPoint_; }
    bool cursorPushed() const { return cursor_.isPushed(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void modelChanged() override;

private:
    // R in the canvas area's coordinates.
    QRectF imageRectInCanvas() const;
    QPointF clampedIntoImage(QPointF position) const;
    void dragTo(QPointF position);
    void endPick(QPointF position);
    void pushCrosshair();
    void placeMarker();

    std::optional<QPointF> dragPoint_;
    bool leftDragging_ = false;
    CursorPush cursor_;
    WhiteBalanceRightDragCatcher rightDrag_;
    WhiteBalanceMarker* marker_;  // a sibling in the canvas area, owned by it
};

}  // namespace quessel
