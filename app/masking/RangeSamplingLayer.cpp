/*
 * Shows the marks of an open range session over the image and keeps them in step with the model. A
 * refresh, a drag point from the surface, a relevant model property, a resize and a hide all lead
 * to rebuild, which makes a new scene and repaints only if it differs from the stored one. Two
 * painters share that scene: the layer draws boxes and points beneath the surface, and
 * SampleSquare draws the square above it. The crosshair follows the enter and leave events of the
 * surface, watched through an event filter.
 */
#include "app/masking/RangeSamplingLayer.h"

#include <algorithm>

#include <QEvent>
#include <QPainter>

#include "app/canvas/RangeMarkPainting.h"
#include "app/canvas/RangeSamplingSurface.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceProperty.h"

namespace quessel {

namespace {

QRectF centred(QPointF centre, double width, double height)
{
    return QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height);
}

QColor shadow()
{
    return QColor::fromRgbF(0, 0, 0, 0.55f);
}

// The ring and the arms are drawn twice, dark and then coloured, which leaves a dark rim of one
// unit: a pen of 4 under one of 2, and bars 3 thick under bars 1 thick and 2 shorter. The arms
// come after the ring and cross it; with arm 18 and ring 14 they reach 2 beyond it on each side.
void paintPointGlyph(QPainter& painter, brisane::Point point, const RangeGlyphSizes& sizes)
{
    const QPointF centre(point.x, point.y);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(shadow(), 4));
    painter.drawEllipse(centre, sizes.ring / 2, sizes.ring / 2);
    painter.setPen(QPen(rangeMarkBlue(), 2));
    painter.drawEllipse(centre, sizes.ring / 2, sizes.ring / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow());
    painter.drawRect(centred(centre, sizes.arm + 2, 3));
    painter.drawRect(centred(centre, 3, sizes.arm + 2));
    painter.setBrush(rangeMarkYellow());
    painter.drawEllipse(centre, sizes.dot / 2, sizes.dot / 2);
    painter.drawRect(centred(centre, sizes.arm, 1));
    painter.drawRect(centred(centre, 1, sizes.arm));
}

}  // namespace

// Above the surface and blind to the pointer: the square at the pressed point or the last sample.
class RangeSamplingLayer::SampleSquare : public QWidget {
public:
    // Holds no copy of the scene: paintEvent reads the layer's current one, so an update() is
    // enough to show a change.
    explicit SampleSquare(const RangeSamplingLayer& layer, QWidget* parent)
        : QWidget(parent)
        , layer_(layer)
    {
        // The square's widget covers the whole layer, so without this it would take the presses
        // meant for the surface below it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const std::optional<brisane::Point>& at = layer_.scene().sampleSquare;
        if (!at)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre(at->x, at->y);
        const RangeGlyphSizes& sizes = layer_.scene().sizes;
        strokeRangeMarkRect(painter, centred(centre, sizes.squareOuter, sizes.squareOuter), rangeMarkBlue());
        strokeRangeMarkRect(painter, centred(centre, sizes.squareInner, sizes.squareInner), rangeMarkYellow());
    }

private:
    const RangeSamplingLayer& layer_;
};

// SampleSquare receives the layer before scene_ has been constructed, as members are built in
// declaration order. Its constructor may therefore store the reference but not read the scene.
RangeSamplingLayer::RangeSamplingLayer(WorkspaceModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , surface_(new RangeSamplingSurface(model, this))
    , square_(new SampleSquare(*this, this))
{
    setObjectName("rangeSamplingLayer");
    setAttribute(Qt::WA_TranslucentBackground);
    square_->raise();
    surface_->installEventFilter(this);
    surface_->setDragPointChanged([this](std::optional<QPointF> point) {
        // An empty point means that nothing is pressed, which lets the scene fall back to the last
        // sample.
        dragPoint_ = point;
        rebuild();
    });
    // The host follows the session and the recipe; the moving box and the last sample are ours.
    connect(&model_.notifier(), &WorkspaceModelNotifier::propertyChanged, this, [this](WorkspaceProperty property) {
        // Changes that arrive while the layer is hidden are skipped, so the host has to call
        // refresh when it shows the layer again.
        if (isVisible()
            && (property == WorkspaceProperty::rangeMaskMovingContributionID
                || property == WorkspaceProperty::rangeMaskMarkerSourcePoint))
            rebuild();
    });
}

// The scale is stored before rebuild reads it. With the pointer inside, each call pushes the
// cursor again, which relies on a repeated push having no further effect.
void RangeSamplingLayer::refresh(double textScale)
{
    textScale_ = textScale;
    // A session opened with the pointer already over the image gets its crosshair too.
    if (isVisible() && surface_->underMouse())
        cursor_.push(Qt::CrossCursor);
    rebuild();
}

void RangeSamplingLayer::rebuild()
{
    std::optional<brisane::Point> pressed;
    if (dragPoint_)
        pressed = brisane::Point{dragPoint_->x(), dragPoint_->y()};
    // The layer's own size is passed as the image size, so the marks are right only while the
    // layer exactly covers the displayed image.
    RangeSamplingScene next = buildRangeSamplingScene(
        rangeSamplingSceneInputs(model_, {double(width()), double(height())}, pressed, textScale_));
    if (next == scene_)
        return;
    scene_ = std::move(next);
    update();
    square_->update();
}

// The surface covers the layer, so the pointer's arrival and departure are the surface's.
bool RangeSamplingLayer::eventFilter(QObject* watched, QEvent* event)
{
    // The events are only observed. The base filter returns false, so the surface still handles
    // both of them itself.
    if (watched == surface_) {
        if (event->type() == QEvent::Enter)
            cursor_.push(Qt::CrossCursor);
        else if (event->type() == QEvent::Leave)
            cursor_.pop();
    }
    return QWidget::eventFilter(watched, event);
}

void RangeSamplingLayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const RangeBoxMark& box : scene_.boxes)
        paintRangeBoxOutline(painter, QRectF(box.rect.x, box.rect.y, box.rect.width, box.rect.height));
    for (const RangePointMark& point : scene_.points)
        paintPointGlyph(painter, point.centre, scene_.sizes);
}

// Mark positions depend on the layer's size, so they are mapped again: a mark halfway across moves
// from x = 200 to x = 300 when the width grows from 400 to 600.
void RangeSamplingLayer::resizeEvent(QResizeEvent* event)
{
    surface_->setGeometry(rect());
    square_->setGeometry(rect());
    rebuild();
    QWidget::resizeEvent(event);
}

// Undoes the cursor push without waiting for a leave event. The drag point is cleared before
// rebuild, or the square would reappear at the old press when the layer is next shown.
void RangeSamplingLayer::hideEvent(QHideEvent* event)
{
    cursor_.pop();
    dragPoint_.reset();
    rebuild();
    QWidget::hideEvent(event);
}

}  // namespace quessel
