#pragma once

#include <optional>
#include <vector>

#include <QPointF>
#include <QRectF>
#include <QWidget>

namespace quessel {

class WorkspaceModel;

// The painting surface of the heal tool, over the displayed frame's rectangle R (in its own
// coordinates). While the pointer hovers inside R a ring of the brush radius follows it; a drag
// collects points inside R, each at least max(3, 0.6 × radius) points from the last one kept
// (points outside R are skipped, the stroke goes on), drawn as a chain of translucent dabs. The
// release hands the points, normalised to R, and the radius divided by R's width to the model
// as one stroke. The brush radius is the model's, in screen points, whatever the zoom.
class HealStrokeOverlay : public QWidget {
    Q_OBJECT

public:
    explicit HealStrokeOverlay(WorkspaceModel& model, QWidget* parent = nullptr);

    void setImageRect(const QRectF& rect);
    const QRectF& imageRect() const { return imageRect_; }
    // Where the ring is drawn; none hides it.
    const std::optional<QPointF>& hoverLocation() const { return hover_; }
    // The stroke being painted, in this widget's coordinates.
    const std::vector<QPointF>& strokePoints() const { return strokePoints_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHover(std::optional<QPointF> location);
    void paintTo(QPointF location);
    void commitStroke();

    WorkspaceModel& model_;
    QRectF imageRect_;
    std::optional<QPointF> hover_;
    std::vector<QPointF> strokePoints_;
    bool painting_ = false;
};

}  // namespace quessel
