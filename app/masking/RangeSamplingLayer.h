#pragma once

#include <optional>

#include <QPointF>
#include <QWidget>

#include "app/canvas/CursorPush.h"
#include "app/masking/RangeSamplingScene.h"

namespace quessel {

class RangeSamplingSurface;
class WorkspaceModel;

// The mask edit layer's child while a range session is open, laid exactly over the displayed
// image: the sampled boxes and points of the session's component (drawn from the display list,
// the box being moved left to the surface), the range-sampling surface over all of it taking
// every press, and the sample square above at the pressed point or the last sample. The
// crosshair is pushed once while the pointer is over the image and popped when it leaves or
// the layer goes away, which also forgets the pressed point.
class RangeSamplingLayer : public QWidget {
    Q_OBJECT

public:
    RangeSamplingLayer(WorkspaceModel& model, QWidget* parent = nullptr);

    RangeSamplingSurface& surface() const { return *surface_; }
    const RangeSamplingScene& scene() const { return scene_; }
    bool cursorPushed() const { return cursor_.isPushed(); }
    const std::optional<QPointF>& dragPoint() const { return dragPoint_; }

    // Reads the model again at a text-size scale; repaints only when the display list changed.
    void refresh(double textScale);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class SampleSquare;

    void rebuild();

    WorkspaceModel& model_;
    RangeSamplingSurface* surface_;
    SampleSquare* square_;
    RangeSamplingScene scene_;
    double textScale_ = 1.15;
    std::optional<QPointF> dragPoint_;
    CursorPush cursor_;
};

}  // namespace quessel
