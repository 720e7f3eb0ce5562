#include "app/canvas/HealStrokeOverlay.h"

#include <cmath>

#include <QMouseEvent>
#include <QPainter>

#include "app/canvas/HealZoomGeometry.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/adjustments/HealStrokes.h"

namespace quessel {

HealStrokeOverlay::HealStrokeOverlay(WorkspaceModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
{
    setObjectName("healStrokeOverlay");
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
}

void HealStrokeOverlay::setImageRect(const QRectF& rect)
{
    if (rect == imageRect_)
        return;
    imageRect_ = rect;
    update();
}

void HealStrokeOverlay::setHover(std::optional<QPointF> location)
{
    if (location == hover_)
        return;
    hover_ = location;
    update();
}

void HealStrokeOverlay::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    painting_ = true;
    strokePoints_.clear();
    paintTo(event->position());
}

void HealStrokeOverlay::mouseMoveEvent(QMouseEvent* event)
{
    if (painting_) {
        paintTo(event->position());
        return;
    }
    const QPointF location = event->position();
    setHover(imageRect_.contains(location) ? std::optional(location) : std::nullopt);
}

void HealStrokeOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !painting_)
        return;
    painting_ = false;
    commitStroke();
}

void HealStrokeOverlay::leaveEvent(QEvent*)
{
    setHover(std::nullopt);
}

// A point of the drag: kept when inside R and far enough from the last kept one.
void HealStrokeOverlay::paintTo(QPointF location)
{
    const bool inside = imageRect_.contains(location);
    setHover(inside ? std::optional(location) : std::nullopt);
    if (!inside)
        return;
    if (!strokePoints_.empty()) {
        const QPointF step = location - strokePoints_.back();
        if (std::hypot(step.x(), step.y()) < healDabSpacing(model_.spotBrushRadius()))
            return;
    }
    strokePoints_.push_back(location);
    update();
}

void HealStrokeOverlay::commitStroke()
{
    std::vector<QPointF> points;
    points.swap(strokePoints_);
    update();
    if (points.empty() || !(imageRect_.width() > 0) || !(imageRect_.height() > 0))
        return;
    std::vector<brisane::Point> dabs;
    dabs.reserve(points.size());
    for (const QPointF& point : points)
        dabs.push_back({(point.x() - imageRect_.left()) / imageRect_.width(),
                        (point.y() - imageRect_.top()) / imageRect_.height()});
    commitHealStroke(model_, dabs, model_.spotBrushRadius() / imageRect_.width());
}

void HealStrokeOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = model_.spotBrushRadius();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 64));  // white at 25 %
    for (const QPointF& point : strokePoints_)
        painter.drawEllipse(point, radius, radius);
    if (hover_) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(0, 0, 0, 153), 3));  // black at 60 %, under
        painter.drawEllipse(*hover_, radius, radius);
        painter.setPen(QPen(QColor(255, 255, 255, 230), 1.5));  // white at 90 %, over
        painter.drawEllipse(*hover_, radius, radius);
    }
}

}  // namespace quessel
