#pragma once

#include <optional>

#include <QPointF>
#include <QRectF>

#include "Brisane/platform/Point.h"
#include "app/canvas/CanvasToolLayer.h"
#include "app/workspace/DisplayGeometry.h"

namespace quessel {

// Where a pointer at `pointer` on the displayed image `imageSize` (both in the same units, from
// the image's top-left corner) lies in the normalised source: clamped onto the image, then
// through the crop frame, the straighten angle, the quarter turn and the mirror of `geometry`.
// None when the image has no area.
std::optional<brisane::Point> loupeSourcePoint(QPointF pointer, QSizeF imageSize,
                                               const WorkspaceModel::DisplayGeometry& geometry);
// The two outlines of the loupe's sample on an image shown in `image`, for the sample `target`
// in unit coordinates of the displayed image: the sample's edge, and the ring just outside it.
QRectF loupeSampleOutline(const QRectF& image, const brisane::Rect& target);
QRectF loupeOuterOutline(const QRectF& image, const brisane::Rect& target);

// The detail tool's layer over the canvas while the tool is active and the fitted view shows an
// image: it outlines the loupe's sample (green on its edge, blue just outside) where the model
// places it, and a press or drag on the displayed image moves the sample there
// (WorkspaceModel::setLoupeCenter), every move of the drag included. Presses outside the
// image and other buttons reach the canvas.
class LoupeTargetLayer : public CanvasToolLayer {
    Q_OBJECT

public:
    LoupeTargetLayer(WorkspaceModel& model, QWidget* canvasArea);

    bool isPresent() const override;
    // R, the displayed image, in this layer's coordinates.
    QRectF imageRect() const;
    // The sample's outline now, in this layer's coordinates; none when the model places none.
    std::optional<QRectF> sampleOutline() const;
    bool isDragging() const { return dragging_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void moveSampleTo(QPointF position);

    bool dragging_ = false;
};

}  // namespace quessel
