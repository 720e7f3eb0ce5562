/*
 * Collects a left-button drag and paints it together with the frame's stored sample. Press and
 * move both go through dragTo, and release through endDrag, which clears the drag before it calls
 * the model. The drag is kept in canvas points and becomes image fractions only at release,
 * against the image rectangle of that moment. The orientation comes from modelChanged, so that
 * must have run for the frame before a drag ends.
 */
#include "app/canvas/FilmBaseLayer.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/canvas/ActiveFrameImages.h"
#include "app/canvas/CanvasGeometry.h"
#include "app/canvas/FilmBaseDragGeometry.h"
#include "app/viewkit/ControlFonts.h"
#include "app/viewkit/PaletteQt.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceViewModes.h"

namespace quessel {

namespace {

brisane::Rect toRect(const QRectF& rect)
{
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

brisane::Point toPoint(QPointF point)
{
    return {point.x(), point.y()};
}

// A rounded rectangle (radius 2) of `box`'s size centred on it, outlined with a dashed line.
void strokeDashedBox(QPainter& painter, const QRectF& box, const QColor& colour, qreal on, qreal off)
{
    QPen pen(colour, 2);
    // With the pen of 2, dashes of 6 and gaps of 4 become a pattern of 3 and 2.
    pen.setDashPattern({on / 2, off / 2});  // Qt counts dashes in pen widths
    painter.setPen(pen);
    painter.drawRoundedRect(box, 2, 2);
}

}  // namespace

FilmBaseLayer::FilmBaseLayer(WorkspaceModel& model, QWidget* canvasArea)
    : CanvasToolLayer(model, canvasArea)
{
    setObjectName("filmBaseLayer");
    setMouseTracking(true);
}

bool FilmBaseLayer::isPresent() const
{
    return model_.activeTool() == WorkspaceModel::Tool::filmBase && !activeFrameImages(model_).source.isNull()
        && showsFittedView(model_);
}

QRectF FilmBaseLayer::imageRect() const
{
    return fittedRectOf(activeFrameImages(model_).source);
}

std::optional<QRectF> FilmBaseLayer::sampleBox() const
{
    const brisane::NegativeConversionJob* active = model_.activeJob();
    const QRectF image = imageRect();
    // An empty image rectangle gives nothing to scale the stored fractions by, so no box is
    // reported.
    if (!active || !active->recipe.filmBaseSample || image.isEmpty())
        return std::nullopt;
    if (model_.filmBaseSelectionForFrame(active->id()))
        return std::nullopt;  // a saved base: nothing was picked on this frame
    const brisane::CGRectCodable& stored = active->recipe.filmBaseSample->normalizedRect;
    const brisane::Rect box = sampleBoxOnCanvas({stored.x, stored.y, stored.width, stored.height},
                                                active->recipe.rotationDegrees, active->recipe.mirrored, toRect(image));
    return QRectF(box.x, box.y, box.width, box.height);
}

std::optional<QRectF> FilmBaseLayer::dragBox() const
{
    if (!dragStart_ || !dragCurrent_)
        return std::nullopt;
    // The pointer may end left of or above the start, which makes the width or height negative;
    // normalized() swaps the edges so that the box can be drawn.
    return QRectF(*dragStart_, *dragCurrent_).normalized();
}

void FilmBaseLayer::modelChanged()
{
    // Without an active job the last orientation stays. endDrag reads these stored values, not the
    // recipe.
    if (const brisane::NegativeConversionJob* active = model_.activeJob()) {
        rotationDegrees_ = active->recipe.rotationDegrees;
        mirrored_ = active->recipe.mirrored;
    }
    update();
}

void FilmBaseLayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    if (const std::optional<QRectF> box = sampleBox())
        paintSampleBox(painter, *box);
    if (const std::optional<QRectF> box = dragBox()) {
        QColor fill = toQColor(Palette::accent);
        fill.setAlphaF(0.16f);
        QPainterPath path;
        path.addRoundedRect(*box, 2, 2);
        painter.fillPath(path, fill);
        strokeDashedBox(painter, *box, toQColor(Palette::accent), 5, 3);
    }
}

// The dashed box with its "Film base" caption, placed by the labelled-box rules.
void FilmBaseLayer::paintSampleBox(QPainter& painter, const QRectF& box)
{
    strokeDashedBox(painter, box, toQColor(Palette::positiveDeep), 6, 4);
    const QString caption = QStringLiteral("Film base");
    QFont font = fontOfLogicalSize(QGuiApplication::font(), 10 * textScale(), this);
    font.setWeight(QFont::DemiBold);
    const QFontMetricsF metrics(font);
    // The caption is centred in its backing, so the added 10 and 4 leave 5 at each side and 2
    // above and below.
    const QSizeF label(metrics.horizontalAdvance(caption) + 10, metrics.height() + 4);
    const CaptionPlacement placement = captionPlacement(toRect(box), imageRect().center().x(), 0);
    // A trailing label ends at the box's right edge: with that edge at 300 and a label 60 wide it
    // starts at 240.
    const double x = placement.trailing ? box.right() - label.width() : box.left();
    const QRectF labelRect(x, box.top() + placement.verticalOffset, label.width(), label.height());
    QColor backing = toQColor(Palette::panelBackground);
    backing.setAlphaF(0.82f);
    painter.fillRect(labelRect, backing);
    painter.setFont(font);
    painter.setPen(toQColor(Palette::positive));
    painter.drawText(labelRect, Qt::AlignCenter, caption);
}

void FilmBaseLayer::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    dragTo(event->position());
}

void FilmBaseLayer::mouseMoveEvent(QMouseEvent* event)
{
    // Hover is followed during a drag too, so the crosshair goes when the pointer leaves the image
    // although the drag itself continues, clamped to the edge.
    followHover(event->position());
    if (event->buttons() & Qt::LeftButton)
        dragTo(event->position());
}

void FilmBaseLayer::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    endDrag();
}

// Each change clamps the pointer into R; the first one fixes the start.
void FilmBaseLayer::dragTo(QPointF position)
{
    const brisane::Point clamped = clampedIntoImage(toPoint(position), toRect(imageRect()));
    if (!dragStart_)
        dragStart_ = QPointF(clamped.x, clamped.y);
    dragCurrent_ = QPointF(clamped.x, clamped.y);
    update();
}

void FilmBaseLayer::endDrag()
{
    // The points are copied and the drag cleared first, so whatever the model call sets off
    // already finds no drag running.
    const std::optional<QPointF> start = dragStart_;
    const std::optional<QPointF> current = dragCurrent_;
    dragStart_.reset();
    dragCurrent_.reset();
    update();
    // A release can come without a drag, for instance after hideEvent has cleared it; nothing is
    // sampled then.
    if (!start || !current)
        return;
    const std::optional<brisane::Rect> box = normalizedDragBox(toPoint(*start), toPoint(*current), toRect(imageRect()));
    if (box)
        model_.sampleFilmBase(filmBaseSourceBox(*box, rotationDegrees_, mirrored_));
}

void FilmBaseLayer::followHover(QPointF position)
{
    if (imageRect().contains(position)) {
        cursor_.push(Qt::CrossCursor);
        // push does nothing while a cursor is already pushed, so this sets the top override cursor
        // to the crosshair again on each move inside the image.
        QGuiApplication::changeOverrideCursor(QCursor(Qt::CrossCursor));
    } else {
        cursor_.pop();
    }
}

void FilmBaseLayer::leaveEvent(QEvent* event)
{
    cursor_.pop();
    QWidget::leaveEvent(event);
}

void FilmBaseLayer::hideEvent(QHideEvent* event)
{
    // Hiding abandons the drag without sampling. The cursor is popped here as well because the
    // override is application-wide and would otherwise outlast the visible layer.
    cursor_.pop();
    dragStart_.reset();
    dragCurrent_.reset();
    QWidget::hideEvent(event);
}

}  // namespace quessel
