#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QPointF>
#include <QRectF>
#include <QWidget>

#include "Brisane/platform/Rect.h"
#include "Brisane/platform/Uuid.h"
#include "app/canvas/WhiteBalanceRightDragCatcher.h"

class QMenu;

namespace quessel {

class WorkspaceModel;

// The on-image input of a colour or luminance range mask while its sampling session is open,
// laid exactly over the displayed image (its own coordinates: (0, 0) at the image's top left,
// its size the image's). A click samples a point; a press dragged 6 points or more draws a box
// and samples it; a drag that starts on a sampled box moves that box (the model is told which
// one while it moves) and samples it again at its new place. The right button does the same
// through the right-drag catcher, except that a right press on a box opens "Delete range".
// Where boxes overlap, the one the model lists last is the one under the pointer.
class RangeSamplingSurface : public QWidget {
public:
    static constexpr double regionDragThreshold = 6;

    // A sampled box: the contribution's id, its box on the surface and in the source.
    struct RegionMarker {
        brisane::Uuid id;
        QRectF rect;
        brisane::Rect sourceRect;
    };

    RangeSamplingSurface(WorkspaceModel& model, QWidget* parent = nullptr);

    // The press point while a press is still a click candidate, for the host to show.
    std::optional<QPointF> dragPoint() const { return dragPoint_; }
    void setDragPointChanged(std::function<void(std::optional<QPointF>)> changed);
    // The box drawn now: the one being dragged out, or the grabbed box at its moved place.
    std::optional<QRectF> currentBox() const;
    // The session's sampled boxes on the surface, in the model's order (unmappable ones left out).
    std::vector<RegionMarker> regionMarkers() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct GrabbedRegion {
        RegionMarker marker;
        QPointF sourceAnchor;
    };

    QPointF clamped(QPointF point) const;
    std::optional<RegionMarker> markerUnder(QPointF point) const;
    std::optional<QPointF> sourcePosition(QPointF point) const;
    std::optional<QRectF> surfaceRect(const brisane::Rect& source) const;
    std::optional<QRectF> movedBox(const GrabbedRegion& grabbed, QPointF pointer) const;
    void pressMoved(QPointF point);
    void pressEnded(QPointF point);
    QMenu* menuFor(QPointF point);
    void setDragPoint(std::optional<QPointF> point);
    void clearPress();

    WorkspaceModel& model_;
    std::function<void(std::optional<QPointF>)> dragPointChanged_;
    std::optional<QPointF> dragPoint_;
    std::optional<QPointF> dragAnchor_;
    std::optional<QPointF> dragCurrent_;
    std::optional<GrabbedRegion> movingRegion_;
    bool moveAnnounced_ = false;
    bool leftPressed_ = false;
    WhiteBalanceRightDragCatcher rightDrag_;
};

}  // namespace quessel
