/*
 * Turns presses on the displayed image into sampled points, newly drawn boxes or moved boxes.
 * Left-button events and the right-drag catcher both feed pressMoved and pressEnded, so the two
 * buttons share one anchor, current point and grabbed box. The first pressMoved of a press fixes
 * the anchor and what is grabbed; pressEnded reads that state, clears it and only then calls the
 * sampling functions. Positions cross between surface and source through the model's active
 * display geometry, which may be absent, so the mappings return optionals.
 */
#include "app/canvas/RangeSamplingSurface.h"

#include <algorithm>
#include <cmath>

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "app/canvas/RangeMarkPainting.h"
#include "app/workspace/DisplayGeometry.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"
#include "app/workspace/masks/RangeMaskSampling.h"
#include "app/workspace/masks/RangeMaskSession.h"

namespace quessel {

namespace {

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

}  // namespace

RangeSamplingSurface::RangeSamplingSurface(WorkspaceModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , rightDrag_([this](QPointF p) { pressMoved(p); }, [this](QPointF p) { pressEnded(p); },
                 [this](QPointF p) { return menuFor(p); })
{
    setObjectName("rangeSamplingSurface");
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, Qt sends move events only while a button is held, which is all a drag
    // needs.
    setMouseTracking(false);
}

void RangeSamplingSurface::setDragPointChanged(std::function<void(std::optional<QPointF>)> changed)
{
    dragPointChanged_ = std::move(changed);
}

// A drag past the image's edge sticks to that edge. The inner max keeps the upper bound from going
// below 0, as std::clamp requires its bounds in order.
QPointF RangeSamplingSurface::clamped(QPointF point) const
{
    return QPointF(std::clamp(point.x(), 0.0, double(std::max(0, width()))),
                   std::clamp(point.y(), 0.0, double(std::max(0, height()))));
}

// A surface point as a normalised source position, through the crop frame, the straightening
// and the quarter turn and mirroring.
std::optional<QPointF> RangeSamplingSurface::sourcePosition(QPointF point) const
{
    const std::optional<WorkspaceModel::DisplayGeometry> geometry = model_.activeDisplayGeometry();
    // The size check also guards the divisions by width and height below.
    if (!geometry || width() <= 0 || height() <= 0)
        return std::nullopt;
    const brisane::Point source = geometry->sourcePoint(brisane::Point{point.x() / width(), point.y() / height()});
    return QPointF(source.x, source.y);
}

// The upright box on the surface around a source rectangle's four mapped corners.
std::optional<QRectF> RangeSamplingSurface::surfaceRect(const brisane::Rect& source) const
{
    const std::optional<WorkspaceModel::DisplayGeometry> geometry = model_.activeDisplayGeometry();
    if (!geometry || width() <= 0 || height() <= 0)
        return std::nullopt;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool first = true;
    // All four corners are mapped because a turn, mirroring or straightening can make any of them
    // the outermost one. The first corner seeds the extremes; starting from 0 instead would
    // stretch the box to the surface's origin. One corner without a mapping drops the whole
    // rectangle.
    for (brisane::Point corner : {brisane::Point{source.minX(), source.minY()}, brisane::Point{source.maxX(), source.minY()},
                                  brisane::Point{source.minX(), source.maxY()}, brisane::Point{source.maxX(), source.maxY()}}) {
        const std::optional<brisane::Point> shown = geometry->normalizedCropPoint(corner);
        if (!shown)
            return std::nullopt;
        minX = first ? shown->x : std::min(minX, shown->x);
        minY = first ? shown->y : std::min(minY, shown->y);
        maxX = first ? shown->x : std::max(maxX, shown->x);
        maxY = first ? shown->y : std::max(maxY, shown->y);
        first = false;
    }
    return QRectF(minX * width(), minY * height(), (maxX - minX) * width(), (maxY - minY) * height());
}

// Built anew from the model on each call, so the boxes follow a changed geometry or a resized
// surface without any cache to invalidate.
std::vector<RangeSamplingSurface::RegionMarker> RangeSamplingSurface::regionMarkers() const
{
    std::vector<RegionMarker> markers;
    for (const RangeMaskSourceRegionMarker& marker : rangeMaskRegionMarkers(model_))
        if (const std::optional<QRectF> rect = surfaceRect(marker.rect))
            markers.push_back(RegionMarker{marker.id, *rect, marker.rect});
    return markers;
}

std::optional<RangeSamplingSurface::RegionMarker> RangeSamplingSurface::markerUnder(QPointF point) const
{
    const std::vector<RegionMarker> markers = regionMarkers();
    // Searched from the back so that the last listed of several overlapping boxes wins.
    for (auto marker = markers.rbegin(); marker != markers.rend(); ++marker)
        if (marker->rect.contains(point))
            return *marker;
    return std::nullopt;
}

// The grabbed box offset by the pointer's travel in the source, kept inside the source image.
std::optional<QRectF> RangeSamplingSurface::movedBox(const GrabbedRegion& grabbed, QPointF pointer) const
{
    const std::optional<QPointF> source = sourcePosition(pointer);
    if (!source)
        return std::nullopt;
    const brisane::Rect& rect = grabbed.marker.sourceRect;
    // The travel is limited to what keeps the box within 0 to 1. A box from 0.7 to 0.9 may move
    // between -0.7 and 0.1, so a pointer travel of 0.3 gives 0.1 and the box ends at 0.8 to 1. Its
    // size is kept.
    const double dx = std::min(std::max(source->x() - grabbed.sourceAnchor.x(), -rect.minX()), 1 - rect.maxX());
    const double dy = std::min(std::max(source->y() - grabbed.sourceAnchor.y(), -rect.minY()), 1 - rect.maxY());
    return surfaceRect(brisane::Rect{rect.x + dx, rect.y + dy, rect.width, rect.height});
}

std::optional<QRectF> RangeSamplingSurface::currentBox() const
{
    // The straight distance from the anchor counts, not the path: 4 right and 4 down is about 5.7
    // and still a click, 5 and 4 is about 6.4 and a box. Coming back near the anchor turns the
    // drag into a click again.
    if (!dragAnchor_ || !dragCurrent_ || distance(*dragAnchor_, *dragCurrent_) < regionDragThreshold)
        return std::nullopt;
    if (movingRegion_)
        return movedBox(*movingRegion_, *dragCurrent_);
    return QRectF(std::min(dragAnchor_->x(), dragCurrent_->x()), std::min(dragAnchor_->y(), dragCurrent_->y()),
                  std::abs(dragCurrent_->x() - dragAnchor_->x()), std::abs(dragCurrent_->y() - dragAnchor_->y()));
}

void RangeSamplingSurface::setDragPoint(std::optional<QPointF> point)
{
    if (dragPoint_ == point)
        return;
    // Stored before the callback runs, so a listener that calls dragPoint() reads the new value.
    // The early return above spares it repeated reports of the same point.
    dragPoint_ = point;
    if (dragPointChanged_)
        dragPointChanged_(point);
}

void RangeSamplingSurface::pressMoved(QPointF position)
{
    const QPointF point = clamped(position);
    // Only the first call of a press decides what is grabbed; later moves keep that choice even
    // when they cross other boxes. Without a marker or a source position nothing is grabbed, and a
    // drag then draws a new box.
    if (!dragAnchor_) {
        dragAnchor_ = point;
        movingRegion_.reset();
        if (const std::optional<RegionMarker> marker = markerUnder(point))
            if (const std::optional<QPointF> source = sourcePosition(point))
                movingRegion_ = GrabbedRegion{*marker, *source};
    }
    const QPointF anchor = *dragAnchor_;
    dragCurrent_ = point;
    // A grabbed box whose new place cannot be mapped does not count as dragged. currentBox is
    // empty in that case too, so a release there samples a point, in line with the press point
    // shown.
    const bool dragging =
        distance(anchor, point) >= regionDragThreshold && (!movingRegion_ || movedBox(*movingRegion_, point));
    setDragPoint(dragging ? std::nullopt : std::optional<QPointF>(point));
    // The model is told only on a change: once when the box starts to move, and once when the
    // press falls back to a click candidate.
    if (!dragging && moveAnnounced_) {
        moveAnnounced_ = false;
        model_.setRangeMaskMovingContributionID(std::nullopt);
    } else if (dragging && movingRegion_ && !moveAnnounced_) {
        moveAnnounced_ = true;
        model_.setRangeMaskMovingContributionID(movingRegion_->marker.id);
    }
    update();
}

// Serves both a finished press and one cut short by hiding. The model's moving contribution is
// reset even if none was announced.
void RangeSamplingSurface::clearPress()
{
    setDragPoint(std::nullopt);
    dragAnchor_.reset();
    dragCurrent_.reset();
    movingRegion_.reset();
    moveAnnounced_ = false;
    model_.setRangeMaskMovingContributionID(std::nullopt);
    update();
}

void RangeSamplingSurface::pressEnded(QPointF position)
{
    const QPointF point = clamped(position);
    // Copied before clearPress, which resets the members they come from. The box rests on the last
    // pressMoved position; the release position itself serves only the click case.
    const std::optional<QRectF> box = currentBox();
    const std::optional<QPointF> anchor = dragAnchor_;
    const std::optional<GrabbedRegion> grabbed = movingRegion_;
    clearPress();
    if (width() <= 0 || height() <= 0)
        return;
    const double w = width();
    const double h = height();
    if (!box) {
        sampleRangeMaskPoint(model_, point.x() / w, point.y() / h);  // a click, on a box or not
        return;
    }
    if (grabbed) {
        if (!anchor)
            return;
        // Applies the box's own travel to the anchor rather than using the pointer, since movedBox
        // may have stopped the box at the image's edge. With the anchor at (50, 50) and the box's
        // corner going from (40, 40) to (70, 45), the end point is (80, 55). Both points are
        // passed as fractions of the surface.
        const QPointF moved = *anchor + (box->topLeft() - grabbed->marker.rect.topLeft());
        moveRangeMaskRectangle(model_, grabbed->marker.id, grabbed->marker.sourceRect,
                                      brisane::Point{anchor->x() / w, anchor->y() / h},
                                      brisane::Point{moved.x() / w, moved.y() / h});
        return;
    }
    // A newly drawn box is mapped back to the source before sampling; if that gives no rectangle,
    // the drag has no effect.
    const std::optional<brisane::Rect> source = sourceRectForDisplayedRect(model_, 
        brisane::Rect{box->left() / w, box->top() / h, box->width() / w, box->height() / h});
    if (source)
        startRangeMaskSampling(model_, RangeMaskSampleRequest::inRegion(*source));
}

QMenu* RangeSamplingSurface::menuFor(QPointF position)
{
    // No menu comes up while a press is under way, nor away from a box or without a session that
    // has both a layer and a component.
    if (dragAnchor_)
        return nullptr;
    const std::optional<RegionMarker> marker = markerUnder(clamped(position));
    const std::optional<WorkspaceModel::RangeMaskEditingSession>& session = model_.rangeMaskEditing();
    if (!marker || !session || !session->layerID || !session->componentID)
        return nullptr;
    auto* menu = new QMenu(this);
    QAction* remove = menu->addAction(QStringLiteral("Delete range"));
    // The ids are copied because the action fires later, when the session or the marker list may
    // have changed. The handler captures the model's address and not the surface, and its
    // connection ends with the menu.
    const brisane::Uuid layer = *session->layerID;
    const brisane::Uuid component = *session->componentID;
    const brisane::Uuid contribution = marker->id;
    WorkspaceModel* model = &model_;
    connect(remove, &QAction::triggered, menu,
            [model, layer, component, contribution] { removeRangeContribution(*model, layer, component, contribution); });
    return menu;
}

void RangeSamplingSurface::mousePressEvent(QMouseEvent* event)
{
    // The catcher is offered each mouse event first; the left-button handling runs only for those
    // it does not take.
    if (rightDrag_.mousePress(*event))
        return;
    if (event->button() != Qt::LeftButton)
        return;
    leftPressed_ = true;
    pressMoved(event->position());
}

void RangeSamplingSurface::mouseMoveEvent(QMouseEvent* event)
{
    if (rightDrag_.mouseMove(*event))
        return;
    if (leftPressed_)
        pressMoved(event->position());
}

void RangeSamplingSurface::mouseReleaseEvent(QMouseEvent* event)
{
    if (rightDrag_.mouseRelease(*event))
        return;
    // A release counts only if its left press was taken here, so a stray one cannot sample a
    // point.
    if (event->button() != Qt::LeftButton || !leftPressed_)
        return;
    leftPressed_ = false;
    pressEnded(event->position());
}

void RangeSamplingSurface::hideEvent(QHideEvent* event)
{
    // The surface can be hidden in mid-press, and the release may then never arrive. Both buttons'
    // state is dropped without sampling, so the next press starts with a fresh anchor.
    leftPressed_ = false;
    rightDrag_.reset();
    clearPress();
    QWidget::hideEvent(event);
}

void RangeSamplingSurface::paintEvent(QPaintEvent*)
{
    const std::optional<QRectF> box = currentBox();
    if (!box)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintRangeBoxOutline(painter, *box);  // the box being drawn looks like the sampled ones
}

}  // namespace quessel
