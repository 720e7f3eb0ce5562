#pragma once

#include <cstdint>
#include <optional>

#include <QPointF>

#include "app/canvas/CanvasToolLayer.h"
#include "app/canvas/CursorPush.h"

namespace quessel {

// The film-base tool's layer: over the whole canvas while the tool is active and the frame has
// its source image. A drag, clamped into the image, draws a box; its release hands the box,
// normalised to the image and turned back to the source's orientation, to the model's
// sampleFilmBase. The frame's current sample shows as a dashed "Film base" box unless the
// frame took a saved base. Inside the image the pointer is a crosshair: pushed once, popped
// once, whichever way the pointer or the layer goes.
class FilmBaseLayer : public CanvasToolLayer {
    Q_OBJECT

public:
    FilmBaseLayer(WorkspaceModel& model, QWidget* canvasArea);

    bool isPresent() const override;
    // R: the frame's source image fitted into the canvas, in this layer's coordinates.
    QRectF imageRect() const;
    // The sample box drawn now, in this layer's coordinates; none when no box is drawn.
    std::optional<QRectF> sampleBox() const;
    // The box being dragged; none while no drag runs.
    std::optional<QRectF> dragBox() const;
    bool cursorPushed() const { return cursor_.isPushed(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void modelChanged() override;

private:
    void followHover(QPointF position);
    void dragTo(QPointF position);
    void endDrag();
    void paintSampleBox(QPainter& painter, const QRectF& box);

    // The frame's orientation, taken when the layer is shown for a frame.
    std::int64_t rotationDegrees_ = 0;
    bool mirrored_ = false;
    std::optional<QPointF> dragStart_;
    std::optional<QPointF> dragCurrent_;
    CursorPush cursor_;
};

}  // namespace quessel
