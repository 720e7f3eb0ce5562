/*
 * Outlines the loupe's sample on the fitted image and moves it by press or drag. A pointer
 * position is made relative to the image, clamped, turned into a source point and handed to the
 * model; the model's notice of changed centres then asks for a repaint, which reads the target
 * back. No sample position is kept here. The only state added is whether a drag is running.
 */
#include "app/canvas/LoupeTargetLayer.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>

#include "app/canvas/ActiveFrameImages.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceProperty.h"
#include "app/workspace/WorkspaceViewModes.h"

namespace quessel {

namespace {

constexpr double outlineWidth = 2.5;
const QColor sampleEdge = QColor::fromRgbF(0.2f, 0.9f, 0.35f);
const QColor outerRing = QColor::fromRgbF(0.25f, 0.55f, 1.0f);

// A value clamped into 0…1 (a value that is not a number counts as 0).
double clampedUnit(double value)
{
    return value > 0 ? std::min(value, 1.0) : 0.0;
}

}  // namespace

std::optional<brisane::Point> loupeSourcePoint(QPointF pointer, QSizeF imageSize,
                                               const WorkspaceModel::DisplayGeometry& geometry)
{
    // Written as a negated comparison so that a size that is not a number is refused too, before
    // the divisions below.
    if (!(imageSize.width() > 0) || !(imageSize.height() > 0))
        return std::nullopt;
    // A drag may run past the edge: at x = 500 on an image 400 wide, 1.25 becomes 1, so the sample
    // stops at the border.
    const brisane::Point cropPoint{clampedUnit(pointer.x() / imageSize.width()),
                                   clampedUnit(pointer.y() / imageSize.height())};
    return geometry.sourcePoint(cropPoint);
}

QRectF loupeSampleOutline(const QRectF& image, const brisane::Rect& target)
{
    return {image.left() + target.x * image.width(), image.top() + target.y * image.height(),
            target.width * image.width(), target.height * image.height()};
}

QRectF loupeOuterOutline(const QRectF& image, const brisane::Rect& target)
{
    // The pen is centred on its rectangle, so the sample's stroke reaches 1.25 outward. Moving the
    // ring out by a full 2.5 makes it cover 1.25 to 3.75, touching the inner stroke without
    // overlapping it.
    const double ring = outlineWidth;
    return loupeSampleOutline(image, target).adjusted(-ring, -ring, ring, ring);
}

LoupeTargetLayer::LoupeTargetLayer(WorkspaceModel& model, QWidget* canvasArea)
    : CanvasToolLayer(model, canvasArea)
{
    setObjectName("loupeTargetLayer");
    // The sample point is the model's own: its outline follows it wherever it is set.
    connect(&model_.notifier(), &WorkspaceModelNotifier::propertyChanged, this, [this](WorkspaceProperty property) {
        // A hidden layer needs no repaint request, since Qt paints it when it is shown again.
        if (property == WorkspaceProperty::loupeCenters && isVisible())
            update();
    });
}

bool LoupeTargetLayer::isPresent() const
{
    return fittedToolLayerShows(model_, WorkspaceModel::Tool::detail);
}

QRectF LoupeTargetLayer::imageRect() const
{
    return fittedSizingRect();
}

std::optional<QRectF> LoupeTargetLayer::sampleOutline() const
{
    const std::optional<brisane::Rect> target = model_.loupeTargetRect();
    const QRectF image = imageRect();
    if (!target || image.isEmpty())
        return std::nullopt;
    return loupeSampleOutline(image, *target);
}

void LoupeTargetLayer::paintEvent(QPaintEvent*)
{
    const std::optional<brisane::Rect> target = model_.loupeTargetRect();
    const QRectF image = imageRect();
    if (!target || image.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(outerRing, outlineWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawRect(loupeOuterOutline(image, *target));
    painter.setPen(QPen(sampleEdge, outlineWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawRect(loupeSampleOutline(image, *target));
}

void LoupeTargetLayer::moveSampleTo(QPointF position)
{
    const QRectF image = imageRect();
    const std::optional<WorkspaceModel::DisplayGeometry> geometry = model_.activeDisplayGeometry();
    if (!geometry)
        return;
    // loupeSourcePoint measures from the image's corner, while mouse positions are in the layer's
    // coordinates, hence the subtraction.
    const std::optional<brisane::Point> source = loupeSourcePoint(position - image.topLeft(), image.size(), *geometry);
    if (source)
        model_.setLoupeCenter(source->x, source->y);
}

// Qt gives an ignored press to the canvas behind: only left presses on the image are the layer's.
void LoupeTargetLayer::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !imageRect().contains(event->position())) {
        event->ignore();
        return;
    }
    // Set before any movement, so a plain click already moves the sample and later moves count as
    // the same drag.
    dragging_ = true;
    moveSampleTo(event->position());
}

void LoupeTargetLayer::mouseMoveEvent(QMouseEvent* event)
{
    // A move event names no button of its own, so the held buttons are tested instead.
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    moveSampleTo(event->position());
}

void LoupeTargetLayer::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing another button during a drag leaves the drag running.
    if (!dragging_ || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    dragging_ = false;
}

void LoupeTargetLayer::hideEvent(QHideEvent* event)
{
    // A layer hidden in mid-drag may not get the release, and a stale flag would let a later move
    // continue that drag.
    dragging_ = false;
    CanvasToolLayer::hideEvent(event);
}

}  // namespace quessel
