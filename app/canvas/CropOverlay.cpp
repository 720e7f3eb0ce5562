/*
 * Draws the crop frame and turns mouse input into crop commits. A model change refreshes inputs_
 * and the edit callback; a press fixes a CropDrag from them, and each later move works out a whole
 * edit from that drag and the pointer. What is painted comes from inputs_, so the frame on screen
 * follows the model and not the pointer. beginDrag must run before dragTo, which dereferences
 * drag_. A release, a hide or a change of active frame ends the drag.
 */
#include "app/canvas/CropOverlay.h"

#include <cmath>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "Brisane/platform/NumberFormat.h"
#include "app/canvas/ActiveFrameImages.h"
#include "app/canvas/RotationCursor.h"
#include "app/viewkit/ControlFonts.h"
#include "app/viewkit/TabularDigitsText.h"
#include "app/workspace/CropAspect.h"
#include "app/workspace/DisplayGeometry.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceViewModes.h"

namespace quessel {

namespace {

constexpr double handleSide = 14;  // points, scaled by the text size

brisane::Point toPoint(QPointF point)
{
    return {point.x(), point.y()};
}

QRectF toQRectF(const brisane::Rect& rect)
{
    return {rect.x, rect.y, rect.width, rect.height};
}

QColor withOpacity(Qt::GlobalColor colour, float opacity)
{
    QColor result(colour);
    result.setAlphaF(opacity);
    return result;
}

// The picture the crop is drawn over: the positive, else the source.
const brisane::Image& displayImage(const ActiveFrameImages& images)
{
    return images.positive.isNull() ? images.source : images.positive;
}

// The workspace writer refuses numbers that are not finite, so none may reach the model.
bool isFinite(const CropOverlayEdit& edit)
{
    return std::isfinite(edit.frame.x) && std::isfinite(edit.frame.y) && std::isfinite(edit.frame.width)
        && std::isfinite(edit.frame.height) && std::isfinite(edit.angleDegrees);
}

}  // namespace

CropOverlay::CropOverlay(WorkspaceModel& model, QWidget* canvasArea)
    : CanvasToolLayer(model, canvasArea)
{
    setObjectName("cropOverlay");
    // Without tracking Qt reports moves only while a button is down, and the hover cursor could
    // not follow the pointer.
    setMouseTracking(true);
}

bool CropOverlay::isPresent() const
{
    if (model_.activeTool() != WorkspaceModel::Tool::crop || !model_.cropToolGeometry())
        return false;
    const ActiveFrameImages images = activeFrameImages(model_);
    const brisane::Image& image = displayImage(images);
    const QRectF fitted = fittedRectOf(image);
    return !image.isNull() && fitted.width() > 0 && fitted.height() > 0;
}

// Without a geometry or a picture the defaults come back: angle 0, the full frame and free
// resizing.
CropOverlay::Inputs CropOverlay::readInputs() const
{
    Inputs inputs;
    const std::optional<WorkspaceModel::DisplayGeometry> geometry = model_.cropToolGeometry();
    const ActiveFrameImages images = activeFrameImages(model_);
    const brisane::Image& image = displayImage(images);
    if (!geometry || image.isNull())
        return inputs;
    const QRectF fitted = fittedRectOf(image);
    inputs.imageRect = {fitted.x(), fitted.y(), fitted.width(), fitted.height()};
    inputs.angleDegrees = geometry->angle;
    inputs.frame = geometry->frame;
    const CropAspect aspect = model_.cropAspect();
    // The original ratio depends on the angle and the frame's present shape, so both must be
    // filled in before this.
    inputs.aspectRatio = aspect == CropAspect::original
        ? originalCropRatio({static_cast<double>(image.width()), static_cast<double>(image.height())},
                            inputs.angleDegrees, inputs.frame)
        : fixedCropRatio(aspect);
    return inputs;
}

// The inputs are read again after each commit; the drag and the hover stay. A drag begun on
// another frame ends: its anchor belongs to that frame's picture.
void CropOverlay::modelChanged()
{
    const std::optional<brisane::Uuid> frame = model_.activeJobID();
    // The comparison needs the old inputsFrame_, so it comes before the assignment below.
    if (drag_ && frame != inputsFrame_)
        drag_.reset();
    inputsFrame_ = frame;
    inputs_ = readInputs();
    // A relay keeps the turn and mirroring it was built with, so it is built again here; an older
    // one could map frames back with the wrong orientation.
    onEdit_ = cropEditRelay(model_);
    update();
}

// The frame is laid over the box around the straightened picture, not over the picture itself. For
// a 400 × 300 picture at 0°, a frame of (0.25, 0, 0.5, 1) starts 100 points from the left edge and
// is 200 wide and 300 high.
brisane::Rect CropOverlay::frameRect() const
{
    return cropFrameRect(inputs_.frame, straightenedBounds(inputs_.imageRect, inputs_.angleDegrees));
}

std::optional<QString> CropOverlay::angleReadout() const
{
    if (!drag_ || drag_->kind != CropDrag::Kind::rotate)
        return std::nullopt;
    // The angle is the one last read back from the model, so it includes whatever the model made
    // of the edit.
    return QString::fromStdString(brisane::formatFixed(inputs_.angleDegrees, 1) + "°");
}

QCursor CropOverlay::cursorFor(const CropZone& zone, bool dragging)
{
    // The dragging flag matters just for the inside zone, where the open hand closes.
    switch (zone.kind) {
    case CropZone::Kind::handle:
        switch (zone.handle) {
        case CropHandle::topLeft:
        case CropHandle::bottomRight: return Qt::SizeFDiagCursor;
        case CropHandle::topRight:
        case CropHandle::bottomLeft: return Qt::SizeBDiagCursor;
        case CropHandle::top:
        case CropHandle::bottom: return Qt::SizeVerCursor;
        case CropHandle::left:
        case CropHandle::right: return Qt::SizeHorCursor;
        }
        break;
    case CropZone::Kind::inside: return dragging ? Qt::ClosedHandCursor : Qt::OpenHandCursor;
    case CropZone::Kind::outside: return rotationCursor(zone.sector);
    }
    return Qt::ArrowCursor;
}

void CropOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const brisane::Rect frame = frameRect();
    const QRectF f = toQRectF(frame);

    // Under the odd-even rule the area inside both rectangles counts twice and stays clear, so the
    // dimming falls outside the frame.
    QPainterPath dim;
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(QRectF(rect()));
    dim.addRect(f);
    painter.fillPath(dim, withOpacity(Qt::black, 0.55f));

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withOpacity(Qt::white, 0.9f), 1.5));
    painter.drawRect(f);

    painter.setPen(QPen(withOpacity(Qt::white, 0.25f), 1));
    // A frame that starts at x = 100 and is 300 wide gets its vertical lines at 200 and 300.
    for (int third = 1; third <= 2; ++third) {
        const double x = f.left() + third * f.width() / 3;
        const double y = f.top() + third * f.height() / 3;
        painter.drawLine(QPointF(x, f.top()), QPointF(x, f.bottom()));
        painter.drawLine(QPointF(f.left(), y), QPointF(f.right(), y));
    }

    QPen outline(withOpacity(Qt::black, 0.5f), 1);
    outline.setJoinStyle(Qt::MiterJoin);
    outline.setMiterLimit(10);
    painter.setPen(outline);
    painter.setBrush(Qt::white);
    // This is the drawn size; how near a press must be to catch a handle is set by
    // cropHandleCatchRadius.
    const double side = handleSide * textScale();
    for (CropHandle handle : allCropHandles) {
        const brisane::Point point = cropHandlePoint(handle, frame);
        painter.drawRect(QRectF(point.x - side / 2, point.y - side / 2, side, side));
    }

    // The capsule is empty only when the readout is, and nothing changes between the two calls, so
    // it can be dereferenced here.
    if (const std::optional<QString> readout = angleReadout())
        paintReadout(painter, *readout, *readoutCapsule());
}

QFont CropOverlay::readoutFont() const
{
    QFont font = fontOfLogicalSize(QGuiApplication::font(), 10 * textScale(), this);
    font.setWeight(QFont::DemiBold);
    return font;
}

std::optional<QRectF> CropOverlay::readoutCapsule() const
{
    const std::optional<QString> text = angleReadout();
    if (!text)
        return std::nullopt;
    // Measured with the font that paintReadout draws with, and with digits of equal width, so the
    // capsule keeps its width when one digit replaces another. The additions leave 8 points at
    // each side and 4 above and below.
    const QFontMetricsF metrics(readoutFont(), this);
    const QSizeF size(tabularTextWidth(*text, metrics) + 16, metrics.height() + 8);
    const brisane::Rect frame = frameRect();
    return QRectF(frame.midX() - size.width() / 2, frame.midY() - size.height() / 2, size.width(), size.height());
}

// White digits of equal width on a dark capsule, centred on the frame.
void CropOverlay::paintReadout(QPainter& painter, const QString& text, const QRectF& capsule)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(Qt::black, 0.7f));
    // A radius of half the height makes the ends full half circles.
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.setFont(readoutFont());
    painter.setPen(Qt::white);
    drawTabularText(painter, capsule, Qt::AlignCenter, text);
}

void CropOverlay::mousePressEvent(QMouseEvent* event)
{
    // A second left press during a drag goes to the base class, like the other buttons, so the
    // running drag keeps its anchor.
    if (event->button() != Qt::LeftButton || drag_)
        return QWidget::mousePressEvent(event);
    beginDrag(event->position());
    dragTo(event->position());  // the press is the drag's first change
}

void CropOverlay::mouseMoveEvent(QMouseEvent* event)
{
    if (drag_ && (event->buttons() & Qt::LeftButton))
        dragTo(event->position());
    else
        followHover(event->position());
}

void CropOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !drag_)
        return QWidget::mouseReleaseEvent(event);
    endDrag(event->position());
}

// The drag is fixed from the frame as it is at the press; its cursor stays until the release.
void CropOverlay::beginDrag(QPointF position)
{
    const brisane::Rect frame = frameRect();
    const brisane::Point start = toPoint(position);
    // beginCropDrag tests handle, inside and outside in the same order as cropHitZone, so the drag
    // that starts is the one the hover cursor promised.
    drag_ = beginCropDrag(start, frame, inputs_.angleDegrees);
    switch (drag_->kind) {
    case CropDrag::Kind::resize: setCursor(cursorFor(CropZone::onHandle(drag_->handle), true)); break;
    case CropDrag::Kind::move: setCursor(cursorFor(CropZone::inside(), true)); break;
    case CropDrag::Kind::rotate:
        // The sector is taken once, from the press, so the cursor does not turn as the pointer
        // circles the frame.
        setCursor(rotationCursor(rotationCursorSector(start, {frame.midX(), frame.midY()})));
        break;
    }
    update();
}

void CropOverlay::dragTo(QPointF position)
{
    // Worked out from the drag's fixed anchor and not from the previous move, so skipped or merged
    // mouse events leave no error behind. The edit is complete before the callback runs, because a
    // commit can lead to modelChanged, which replaces inputs_ and may reset drag_.
    const CropOverlayEdit edit =
        cropDragEdit(*drag_, toPoint(position), inputs_.imageRect, inputs_.angleDegrees, inputs_.aspectRatio);
    // onEdit_ is empty until modelChanged has run once.
    if (isFinite(edit) && onEdit_)
        onEdit_(edit.frame, edit.angleDegrees);
    update();
}

// Nothing is sent at the release: the last change was committed as it came.
void CropOverlay::endDrag(QPointF position)
{
    drag_.reset();
    // The zone is found against the frame as last read from the model, so the cursor suits what
    // lies under the pointer after the drag.
    const CropZone zone = cropHitZone(toPoint(position), frameRect());
    hoverZone_ = zone;
    setCursor(cursorFor(zone, false));
    update();
}

void CropOverlay::followHover(QPointF position)
{
    // During a drag the cursor chosen at the press must stay.
    if (drag_)
        return;
    const CropZone zone = cropHitZone(toPoint(position), frameRect());
    if (hoverZone_ == zone)
        return;
    hoverZone_ = zone;
    setCursor(cursorFor(zone, false));
}

// The pointer left: the hover is forgotten, even while a drag goes on, and the canvas's arrow
// shows again. (Qt also reports a leave when the layer hides: nothing may stay set then.)
void CropOverlay::leaveEvent(QEvent* event)
{
    hoverZone_.reset();
    unsetCursor();
    QWidget::leaveEvent(event);
}

void CropOverlay::hideEvent(QHideEvent* event)
{
    // A layer hidden in mid-drag may not get the release, and a drag left set would make the next
    // left press be ignored.
    forgetPointer();
    QWidget::hideEvent(event);
}

void CropOverlay::forgetPointer()
{
    drag_.reset();
    hoverZone_.reset();
    unsetCursor();
}

}  // namespace quessel
