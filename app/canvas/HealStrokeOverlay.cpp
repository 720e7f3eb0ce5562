#include "app/canvas/HealStrokeOverlay.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "app/canvas/HealZoomGeometry.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/adjustments/HealSources.h"
#include "app/workspace/adjustments/HealStrokes.h"

namespace quessel {

namespace {

// A drop closer than this to the press moves nothing: a click on the handle.
constexpr double smallestSourceMove = 2;

bool hasUnrequestedDab(const HealStrokeSource& source)
{
    return std::ranges::any_of(source.dabs,
                               [](const HealDabSource& dab) { return dab.state == HealSourceState::notRequested; });
}

}  // namespace

HealStrokeOverlay::HealStrokeOverlay(WorkspaceModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , sourceElement_(new QWidget(this))
{
    setObjectName("healStrokeOverlay");
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    sourceElement_->setObjectName("healRepairSource");
    sourceElement_->setAccessibleName(tr("Repair source"));
    sourceElement_->setAttribute(Qt::WA_TransparentForMouseEvents);
    sourceElement_->hide();
}

void HealStrokeOverlay::setImageRect(const QRectF& rect)
{
    if (rect == imageRect_)
        return;
    imageRect_ = rect;
    refresh();
    update();
}

void HealStrokeOverlay::setHover(std::optional<QPointF> location)
{
    if (location == hover_)
        return;
    hover_ = location;
    update();
}

void HealStrokeOverlay::modelChanged()
{
    refresh();
}

// --- Following the model ---

// A refresh can change the model (a proposal request), which asks for another refresh: that one
// runs once the current one has ended.
void HealStrokeOverlay::refresh()
{
    if (refreshing_) {
        refreshAgain_ = true;
        return;
    }
    refreshing_ = true;
    do {
        refreshAgain_ = false;
        refreshOnce();
    } while (refreshAgain_);
    refreshing_ = false;
}

void HealStrokeOverlay::refreshOnce()
{
    const std::optional<brisane::Uuid> frame = model_.activeJobID();
    const bool sampled = activeHealFillMode(model_) == HealFillMode::sampled;
    if (frame_ && (*frame_ != frame || (sampled_ && !sampled)))
        reset(true);  // another frame, or the model fills this one: a drag in progress is over
    frame_ = frame;
    sampled_ = sampled;

    sources_ = sampled ? healStrokeSources(model_) : std::vector<HealStrokeSource>();
    followReveal();
    computeHandle();
    followHandle();
    askForProposals();
    followPendingStrokes();
    redrawRepairs();
}

// The strokes of the frame changed: the reveal and a drag follow them.
void HealStrokeOverlay::followReveal()
{
    HealRevealKey key{model_.activeJobID(), {}};
    for (const HealStrokeSource& source : sources_)
        key.ids.push_back(source.id);
    if (revealKey_ && *revealKey_ != key)
        healRevealKeyChanged(state_, *revealKey_, key, model_.pendingHealStrokeCount());
    revealKey_ = std::move(key);
}

void HealStrokeOverlay::computeHandle()
{
    revealedSource_.reset();
    if (sampled_ && state_.revealed && state_.revealed->jobID == model_.activeJobID()) {
        const auto found = std::ranges::find_if(
            sources_, [&](const HealStrokeSource& source) { return source.id == state_.revealed->id; });
        if (found != sources_.end())
            revealedSource_ = *found;
    }
    if (!revealedSource_) {
        handle_.reset();
        return;
    }
    std::optional<QSizeF> translation;
    if (state_.drag && state_.drag->stroke == revealedSource_->id)
        translation = state_.drag->translation;
    handle_ = memo_.handle(*revealedSource_, imageRect_, translation);
}

// Another stroke's handle (or none) is not hovered; a handle whose anchor moved under a drag
// ends the drag, and the rest of its press is ignored.
void HealStrokeOverlay::followHandle()
{
    const std::optional<HealStrokeID> identity = handle_ ? std::optional(handle_->stroke) : std::nullopt;
    if (handleIdentity_ && *handleIdentity_ != identity) {
        setSourceHovered(false);
        if (!state_.drag)
            popCursor();
    }
    handleIdentity_ = identity;

    const std::optional<HealDragStart> anchor = handle_ ? std::optional(handle_->anchor) : std::nullopt;
    const bool anchorChanged = handleAnchor_ && *handleAnchor_ != anchor;
    handleAnchor_ = anchor;
    if (anchorChanged && state_.drag && (!anchor || *anchor != state_.drag->anchor)) {
        state_.abortDrag();
        computeHandle();
    }
}

std::optional<HealStrokeID> HealStrokeOverlay::strokeNeedingProposals() const
{
    return revealedSource_ && hasUnrequestedDab(*revealedSource_) ? std::optional(revealedSource_->id)
                                                                   : std::nullopt;
}

// The request goes out on the next turn of the event loop, if the stroke still needs it then:
// the model passes through states no view should act on (a finished search is cleared a moment
// before its proposals are stored).
void HealStrokeOverlay::askForProposals()
{
    const std::optional<HealStrokeID> needing = strokeNeedingProposals();
    if (needingProposals_ && *needingProposals_ == needing)
        return;
    needingProposals_ = needing;
    if (!needing)
        return;
    QTimer::singleShot(0, this, [this, stroke = *needing] {
        if (strokeNeedingProposals() == stroke)
            requestHealDonorProposals(model_, stroke);  // its change of the model comes back here
    });
}

// The reveal owed to a painted stroke ends once no stroke is pending, a turn of the event loop
// later, so the change that brought the stroke still reveals it.
void HealStrokeOverlay::followPendingStrokes()
{
    const int pending = model_.pendingHealStrokeCount();
    const bool becameZero = pendingStrokes_ && *pendingStrokes_ != 0 && pending == 0;
    pendingStrokes_ = pending;
    if (becameZero && state_.revealPending)
        QTimer::singleShot(0, this, [this] {
            if (state_.revealPending && model_.pendingHealStrokeCount() == 0)
                state_.revealPending = false;
        });
}

void HealStrokeOverlay::redrawRepairs()
{
    std::optional<HealOutline> outline;
    if (handle_)
        outline = sourceOutline(*handle_, sourceHovered_ || state_.drag.has_value());
    HealRepairsDrawing drawing{sources_, std::move(outline), imageRect_};
    if (handle_) {
        QRectF around;
        for (const QRectF& circle : handle_->circles)
            around = around.isNull() ? circle : around.united(circle);
        sourceElement_->setGeometry(around.toAlignedRect());
    }
    sourceElement_->setVisible(handle_.has_value());
    if (drawing == drawing_)
        return;
    if (drawing.sameRepairs(drawing_)) {
        // Only the source outline moved (a drag, a hover): the still repairs stay drawn, and
        // only where the outline was and is now is painted again.
        update(drawing_.sourceOutlineArea().united(drawing.sourceOutlineArea()).toAlignedRect().adjusted(-1, -1, 1, 1));
        drawing_ = std::move(drawing);
        outlineDrawn_ = QImage();
        return;
    }
    drawing_ = std::move(drawing);
    drawn_ = QImage();
    outlineDrawn_ = QImage();
    update();
}

void HealStrokeOverlay::reset(bool keep)
{
    resetHealOverlay(state_, keep);
    setSourceHovered(false);
    popCursor();
    computeHandle();
}

void HealStrokeOverlay::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    reset(false);
    pressStart_.reset();
    // Shown again, the overlay starts following the model afresh.
    revealKey_.reset();
    handleIdentity_.reset();
    handleAnchor_.reset();
    needingProposals_.reset();
    pendingStrokes_.reset();
    frame_.reset();
    redrawRepairs();
}

// --- Hover ---

void HealStrokeOverlay::setSourceHovered(bool hovered)
{
    if (hovered == sourceHovered_)
        return;
    sourceHovered_ = hovered;
    setToolTip(hovered ? tr(sourceToolTip) : QString());
    redrawRepairs();
}

void HealStrokeOverlay::showHandCursor(Qt::CursorShape shape)
{
    if (!cursor_.isPushed())
        cursor_.push(shape);
    else
        QGuiApplication::changeOverrideCursor(QCursor(shape));
}

void HealStrokeOverlay::popCursor()
{
    cursor_.pop();
}

void HealStrokeOverlay::hoverMoved(QPointF location)
{
    const bool onHandle = handle_ && handle_->contains(location);
    setHover(imageRect_.contains(location) && !onHandle ? std::optional(location) : std::nullopt);
    setSourceHovered(onHandle);
    if (state_.drag)
        return;
    if (onHandle) {
        showHandCursor(Qt::OpenHandCursor);
        return;
    }
    popCursor();
    const std::optional<HealStrokeID> under = healStrokeID(location, sources_, imageRect_);
    const std::optional<HealStrokeID> revealed = revealedSource_ ? std::optional(revealedSource_->id) : std::nullopt;
    if (under && under != revealed) {
        state_.revealed = RevealedHealStroke{model_.activeJobID(), *under};
        refresh();
    }
}

void HealStrokeOverlay::hoverEnded()
{
    setHover(std::nullopt);
    setSourceHovered(false);
    if (!state_.drag)
        popCursor();
}

void HealStrokeOverlay::leaveEvent(QEvent*)
{
    hoverEnded();
}

// --- The gesture: painting, or dragging the source ---

void HealStrokeOverlay::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    pressStart_ = event->position();
    dragChanged(*pressStart_, *pressStart_);
}

void HealStrokeOverlay::mouseMoveEvent(QMouseEvent* event)
{
    if (pressStart_)
        dragChanged(*pressStart_, event->position());
    else
        hoverMoved(event->position());
}

void HealStrokeOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressStart_)
        return;
    const QPointF start = std::exchange(pressStart_, std::nullopt).value();
    dragEnded(start);
}

void HealStrokeOverlay::dragChanged(QPointF start, QPointF location)
{
    if (!state_.drag) {
        if (state_.abortedPress == start)
            return;  // the model moved the source under this press
        if (strokePoints_.empty() && handle_ && handle_->contains(start)) {
            state_.abortedPress.reset();
            state_.drag = HealSourceDrag{handle_->stroke, handle_->dabIndex, handle_->startSource, handle_->anchor,
                                         start, QSizeF()};
        }
    }
    if (state_.drag) {
        const QPointF moved = location - start;
        state_.drag->translation = QSizeF(moved.x(), moved.y());
        showHandCursor(Qt::ClosedHandCursor);
        computeHandle();
        redrawRepairs();
        return;
    }
    paintTo(location);
}

void HealStrokeOverlay::dragEnded(QPointF start)
{
    if (!state_.drag && (!state_.abortedPress || *state_.abortedPress != start)) {
        commitStroke();
        return;
    }
    endSourceDrag();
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
    if (activeHealFillMode(model_) == HealFillMode::sampled)
        state_.revealPending = true;
    std::vector<brisane::Point> dabs;
    dabs.reserve(points.size());
    for (const QPointF& point : points)
        dabs.push_back({(point.x() - imageRect_.left()) / imageRect_.width(),
                        (point.y() - imageRect_.top()) / imageRect_.height()});
    commitHealStroke(model_, dabs, model_.spotBrushRadius() / imageRect_.width());
}

// The drop: the source of the whole stroke goes where the handle was let go, as the model can
// place it.
void HealStrokeOverlay::endSourceDrag()
{
    const std::optional<HealSourceDrag> drag = std::exchange(state_.drag, std::nullopt);
    state_.abortedPress.reset();
    popCursor();
    computeHandle();
    redrawRepairs();
    if (!drag)
        return;
    const QSizeF moved = drag->translation;
    if (std::hypot(moved.width(), moved.height()) < smallestSourceMove || !(imageRect_.width() > 0)
        || !(imageRect_.height() > 0))
        return;
    const brisane::Point target{drag->startSource.x() + moved.width() / imageRect_.width(),
                                drag->startSource.y() + moved.height() / imageRect_.height()};
    if (const std::optional<Vector> offset = healSourceDragTarget(model_, drag->stroke, drag->dabIndex, target))
        moveHealSource(model_, drag->stroke, *offset);
}

// --- Drawing ---

void HealStrokeOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!drawing_.sources.empty()) {
        // The repairs are painted again only when they changed; the source outline over them,
        // which a drag moves, is drawn afresh each time.
        const qreal ratio = devicePixelRatioF();
        if (drawn_.isNull() || drawn_.size() != size() * ratio) {
            drawn_ = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
            drawn_.setDevicePixelRatio(ratio);
            drawn_.fill(Qt::transparent);
            QPainter repairs(&drawn_);
            paintHealRepairs(repairs, drawing_);
            ++repairsPaintings_;
        }
        painter.drawImage(QPointF(0, 0), drawn_);
    }
    if (drawing_.sourceOutline) {
        const QRect area = drawing_.sourceOutlineArea().toAlignedRect();
        const qreal ratio = devicePixelRatioF();
        if (outlineDrawn_.isNull() && !area.isEmpty()) {
            outlineDrawn_ = QImage(area.size() * ratio, QImage::Format_ARGB32_Premultiplied);
            outlineDrawn_.setDevicePixelRatio(ratio);
            outlineDrawn_.fill(Qt::transparent);
            QPainter outline(&outlineDrawn_);
            outline.translate(-area.topLeft());
            paintHealSourceOutline(outline, drawing_);
        }
        if (!outlineDrawn_.isNull())
            painter.drawImage(area.topLeft(), outlineDrawn_);
    }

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
