/*
 * Paints the active frame fitted into the widget as one image, a split comparison or a
 * placeholder, and adds the failure notice and the analysis outline. modelChanged condenses the
 * model into a Shown snapshot and asks for a repaint only when that differs from the last one, so
 * model state newly read in paintEvent needs a place in the snapshot too. The mouse handlers do
 * not keep a divider of their own: they write the split position to the model, and the painting
 * and the handle's hover area both derive from it.
 */
#include "app/canvas/FittedCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "Brisane/model/CropGeometry.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/canvas/ActiveFrameImages.h"
#include "app/canvas/CanvasGeometry.h"
#include "app/canvas/FailureNotice.h"
#include "app/viewkit/ControlFonts.h"
#include "app/viewkit/PaletteQt.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceViewModes.h"

namespace quessel {

namespace {

using Mode = WorkspaceModel::PreviewMode;

const char* const statusTextHelp =
    "The first conversion of this frame is running; its progress shows in the bar at the lower left of the image "
    "area.";

brisane::Size pixelSize(const brisane::Image& image)
{
    return {static_cast<double>(image.width()), static_cast<double>(image.height())};
}

brisane::Size sizeOf(const QWidget& widget)
{
    return {static_cast<double>(widget.width()), static_cast<double>(widget.height())};
}

QRectF toQRectF(const brisane::Rect& rect)
{
    return {rect.x, rect.y, rect.width, rect.height};
}

// The on-image accent blue.
QColor accentBlue()
{
    return QColor::fromRgbF(0.12f, 0.52f, 1.0f);
}

QPen dashedPen(const QColor& color)
{
    QPen pen(color, 1);
    pen.setDashPattern({6, 4});
    return pen;
}

}  // namespace

// What the view shows, as far as the model decides it. A change of the model that leaves it
// equal (a mask handle's move, an edit whose render has not come back yet) paints nothing here.
struct FittedCanvas::Shown {
    bool hasActiveFrame = false;
    brisane::Image source;
    brisane::Image positive;
    std::optional<std::string> failure;
    Mode mode = Mode::positive;
    double splitPosition = 0;
    std::optional<double> straightenInCrop;
    // The analysis outline's edge exclusion, turn and mirror while it shows.
    std::optional<std::tuple<double, std::int64_t, bool>> analysisOutline;

    static Shown of(const WorkspaceModel& model)
    {
        const ActiveFrameImages images = activeFrameImages(model);
        Shown shown{images.hasActiveFrame, images.source, images.positive, images.failure, model.previewMode(),
                    model.splitPosition(), std::nullopt, std::nullopt};
        // The angle is recorded only in the crop tool, the one case in which paintEvent turns the
        // picture. Elsewhere it stays empty, so a change of the angle alone causes no repaint.
        const brisane::NegativeConversionJob* job = model.activeJob();
        if (job && model.activeTool() == WorkspaceModel::Tool::crop)
            shown.straightenInCrop = job->recipe.straightenDegrees;
        // This is the condition under which paintEvent draws the outline; the two must stay alike,
        // or the outline would appear or vanish without a repaint.
        if (job && (model.showsAnalysisBoundary() || model.densityInsetDragActive()))
            shown.analysisOutline = {job->recipe.qsAnalysisEdgeExclusion, job->recipe.rotationDegrees,
                                     job->recipe.mirrored};
        return shown;
    }
    bool sameAs(const Shown& other) const
    {
        // Each member has to be compared here: one left out could change without the canvas being
        // painted again.
        return hasActiveFrame == other.hasActiveFrame && source.isSameImage(other.source)
            && positive.isSameImage(other.positive) && failure == other.failure && mode == other.mode
            && splitPosition == other.splitPosition && straightenInCrop == other.straightenInCrop
            && analysisOutline == other.analysisOutline;
    }
};

FittedCanvas::FittedCanvas(WorkspaceModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
{
    setObjectName("fittedCanvas");
    setMouseTracking(true);
    // Qt does not erase the background under this attribute, so paintEvent has to cover the whole
    // widget itself, which its first fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Defined here, where Shown is a complete type, because the owning pointer to it must be able to
// delete it.
FittedCanvas::~FittedCanvas() = default;

void FittedCanvas::setTextScale(double scale)
{
    textScale_ = scale;
    update();
}

QFont FittedCanvas::systemFont(double points, bool semibold) const
{
    QFont font = fontOfLogicalSize(QGuiApplication::font(), points, this);
    if (semibold)
        font.setWeight(QFont::DemiBold);
    return font;
}

QRectF FittedCanvas::imageRect() const
{
    const ActiveFrameImages images = activeFrameImages(model_);
    // The positive sets the size as soon as there is one, whatever the preview mode; the source is
    // used only until then.
    const brisane::Image& display = images.positive.isNull() ? images.source : images.positive;
    if (!images.hasActiveFrame || display.isNull())
        return {};
    return toQRectF(fittedImageRect(sizeOf(*this), pixelSize(display)));
}

QString FittedCanvas::placeholderShown() const
{
    const ActiveFrameImages images = activeFrameImages(model_);
    const char* text = placeholderText(canvasPlaceholder(CanvasView::fitted, model_.previewMode(), images.presence()));
    // A null text means that no placeholder applies and becomes an empty string, which the tooltip
    // code tests for.
    return text ? QString::fromUtf8(text) : QString();
}

bool FittedCanvas::showsSplitComparison() const
{
    // Both images are needed: split mode with only one of them is painted as a single image and
    // has no divider to drag.
    const ActiveFrameImages images = activeFrameImages(model_);
    return images.hasActiveFrame && model_.previewMode() == Mode::split && !images.source.isNull()
        && !images.positive.isNull();
}

QRectF FittedCanvas::splitHandleRect() const
{
    const double handleWidth = 28 * textScale_;
    // The handle is centred on the divider over the full height. At width 800, split position 0.5
    // and text scale 1 the divider is at 400 and the handle runs from 386 to 414.
    const double x = width() * model_.splitPosition();
    return {x - handleWidth / 2, 0, handleWidth, static_cast<double>(height())};
}

QRectF FittedCanvas::placeholderRect() const
{
    // Uses the same font size as paintCentredText and centres the same way, so the tooltip's area
    // matches the painted text; a change to one needs the other.
    const QFontMetricsF metrics(systemFont(12 * textScale_));
    const QString text = placeholderShown();
    const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
    return {(width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height()};
}

void FittedCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), toQColor(Palette::imageBackdrop));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const ActiveFrameImages images = activeFrameImages(model_);
    const Mode mode = model_.previewMode();
    const CanvasPlaceholder placeholder = canvasPlaceholder(CanvasView::fitted, mode, images.presence());
    if (placeholder == CanvasPlaceholder::noImageSelected) {
        paintCentredText(painter, placeholderText(placeholder), toQColor(Palette::textTertiary));
        return;
    }

    // The saved state confines the crop tool's turn to the picture and what is painted with it;
    // the analysis outline comes after the restore and is not turned.
    painter.save();
    // In the crop tool the picture turns by its straighten angle about the canvas centre.
    if (model_.activeTool() == WorkspaceModel::Tool::crop) {
        const double angle = brisane::CropGeometry::clampedStraightenDegrees(model_.activeJob()->recipe.straightenDegrees);
        painter.translate(width() / 2.0, height() / 2.0);
        // Positive angles turn clockwise in Qt, so the minus sign turns the picture
        // counter-clockwise for a positive straighten angle. The translations around it move the
        // pivot from the top-left corner to the canvas centre and back.
        painter.rotate(-angle);
        painter.translate(-width() / 2.0, -height() / 2.0);
    }
    if (mode == Mode::split && !images.source.isNull() && !images.positive.isNull()) {
        paintSplit(painter, images.source, images.positive);
    } else {
        // Split mode reaches this branch only when an image is missing. It then shows the source
        // alone, or no image if the source is the missing one.
        const ScrollViewImages roles = mode == Mode::split
            ? ScrollViewImages{images.source.isNull() ? CanvasImageRole::none : CanvasImageRole::source,
                               CanvasImageRole::source}
            : fittedViewImages(mode, images.presence());
        const brisane::Image& shown = images.image(roles.shown);
        // The image shown and the image that sets the fitted size are separate roles, so one can
        // be drawn in the rectangle of the other.
        if (!shown.isNull())
            paintImage(painter, shown, toQRectF(fittedImageRect(sizeOf(*this), pixelSize(images.image(roles.size)))));
        else if (placeholder != CanvasPlaceholder::none)
            paintCentredText(painter, placeholderText(placeholder), toQColor(Palette::textPrimary));
    }
    if (images.failure)
        paintFailureNotice(painter, size(), QString::fromStdString(*images.failure), textScale_);
    painter.restore();

    if (model_.showsAnalysisBoundary() || model_.densityInsetDragActive())
        paintAnalysisOutline(painter);
}

void FittedCanvas::paintImage(QPainter& painter, const brisane::Image& image, const QRectF& rect)
{
    if (rect.isEmpty())
        return;
    // A sliver of an image can round to 0 pixels, so each side is kept at 1 or more before a
    // pixmap is requested.
    const QSize size(std::max(1, static_cast<int>(std::lround(rect.width()))),
                     std::max(1, static_cast<int>(std::lround(rect.height()))));
    // The empty source rectangle makes Qt draw the whole pixmap.
    painter.drawPixmap(rect, images_.pixmapOf(image, size, devicePixelRatioF()), QRectF());
}

void FittedCanvas::paintSplit(QPainter& painter, const brisane::Image& negative, const brisane::Image& positive)
{
    const brisane::Size canvas = sizeOf(*this);
    const double dividerX = width() * model_.splitPosition();
    // The negative is painted whole and the positive over it, clipped to the left of the divider.
    // Each is fitted by its own pixel size, so their edges coincide only when their proportions
    // agree.
    paintImage(painter, negative, toQRectF(fittedImageRect(canvas, pixelSize(negative))));
    painter.save();
    painter.setClipRect(QRectF(0, 0, std::max(dividerX, 0.0), height()));
    paintImage(painter, positive, toQRectF(fittedImageRect(canvas, pixelSize(positive))));
    painter.restore();
    QColor line = toQColor(Palette::textPrimary);
    line.setAlphaF(0.85f);
    // The line is 1 wide and starts half a point to the left, which centres it on the clip's edge.
    painter.fillRect(QRectF(dividerX - 0.5, 0, 1, height()), line);
    paintBadge(painter, "POS", false);
    paintBadge(painter, "NEG", true);
}

void FittedCanvas::paintBadge(QPainter& painter, const QString& text, bool trailing)
{
    const QFont font = systemFont(10 * textScale_, true);
    const QFontMetricsF metrics(font);
    const QSizeF size(metrics.horizontalAdvance(text) + 12, metrics.height() + 6);
    // The leading badge starts 12 from the left edge and the trailing one ends 12 from the right,
    // so they keep their corners wherever the divider is.
    const QRectF badge(trailing ? width() - 12 - size.width() : 12, 12, size.width(), size.height());
    QColor backing = toQColor(Palette::raisedBackground);
    backing.setAlphaF(0.8f);
    QPainterPath path;
    path.addRoundedRect(badge, 4, 4);
    painter.fillPath(path, backing);
    painter.setFont(font);
    painter.setPen(toQColor(Palette::textPrimary));
    painter.drawText(badge, Qt::AlignCenter, text);
}

void FittedCanvas::paintCentredText(QPainter& painter, const QString& text, const QColor& color)
{
    painter.setFont(systemFont(12 * textScale_));
    painter.setPen(color);
    painter.drawText(QRectF(rect()), Qt::AlignCenter, text);
}

void FittedCanvas::paintAnalysisOutline(QPainter& painter)
{
    const brisane::NegativeConversionJob* job = model_.activeJob();
    const QRectF image = imageRect();
    if (!job || image.isEmpty())
        return;
    const brisane::Rect outline = analysisOutlineRect({image.x(), image.y(), image.width(), image.height()},
                                                      job->recipe.qsAnalysisEdgeExclusion,
                                                      job->recipe.rotationDegrees, job->recipe.mirrored);
    const QRectF box = toQRectF(outline);
    const QPointF centre = box.center();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(dashedPen(Qt::white));
    // Strokes of width 1 are centred on their path. For a box 200 wide the white path is 201 and
    // the blue one 199, so the two lines lie side by side and meet at the box's true edge,
    // readable on light and dark pictures.
    const QSizeF outer(box.width() + 1, box.height() + 1);
    painter.drawRoundedRect(QRectF(centre - QPointF(outer.width() / 2, outer.height() / 2), outer), 2, 2);
    painter.setPen(dashedPen(accentBlue()));
    // A box narrower or lower than 1 would otherwise give the inner outline a negative side.
    const QSizeF inner(std::max(box.width() - 1, 0.0), std::max(box.height() - 1, 0.0));
    painter.drawRoundedRect(QRectF(centre - QPointF(inner.width() / 2, inner.height() / 2), inner), 2, 2);

    const QString caption = QStringLiteral("Analysis area");
    const QFont font = systemFont(10 * textScale_, true);
    const QFontMetricsF metrics(font);
    const QSizeF label(metrics.horizontalAdvance(caption) + 10, metrics.height() + 4);
    // The caption's side depends on where the outline lies relative to the image's centre line, so
    // the picture's centre is passed and not the canvas's.
    const CaptionPlacement placement = captionPlacement(outline, image.center().x(), 0);
    const double x = placement.trailing ? box.right() - label.width() : box.left();
    const QRectF labelRect(x, box.top() + placement.verticalOffset, label.width(), label.height());
    QColor backing = toQColor(Palette::panelBackground);
    backing.setAlphaF(0.82f);
    painter.fillRect(labelRect, backing);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(labelRect, Qt::AlignCenter, caption);
}

bool FittedCanvas::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString placeholder = placeholderShown();
        // The help describes a running conversion, so it is withheld for the placeholder shown
        // without a frame. The comparison depends on that exact wording: a changed text must be
        // changed here too.
        if (!placeholder.isEmpty() && placeholder != "No image selected" && placeholderRect().contains(help->pos()))
            QToolTip::showText(help->globalPos(), statusTextHelp, this);
        else
            QToolTip::hideText();
        // The tooltip event counts as handled even when no help is shown, so it does not go on to
        // the parent.
        return true;
    }
    return QWidget::event(event);
}

void FittedCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && showsSplitComparison()) {
        // The press only records its point; the divider stays put until mouseMoveEvent finds that
        // a drag has begun. Returning without the base handler keeps the press accepted, so the
        // moves and the release come to this widget.
        splitPress_ = event->position();
        splitDragging_ = false;
        return;
    }
    QWidget::mousePressEvent(event);
}

void FittedCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF position = event->position();
    if (splitPress_ && showsSplitComparison()) {
        // Once begun, a drag stays begun until the release, even if the pointer returns close to
        // the press point.
        if (!splitDragging_)
            splitDragging_ = splitDragHasBegun({splitPress_->x(), splitPress_->y()}, {position.x(), position.y()});
        if (splitDragging_) {
            const double next = splitPositionForPointer(position.x(), width());
            // An unchanged position is not written, which spares the model needless updates while
            // the pointer moves without changing the split.
            if (next != model_.splitPosition())
                model_.setSplitPosition(next);
        }
    }
    // Runs after the divider may have moved, so the handle is tested at its new place.
    followSplitHover(position);
    QWidget::mouseMoveEvent(event);
}

void FittedCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    splitPress_.reset();
    splitDragging_ = false;
    QWidget::mouseReleaseEvent(event);
}

void FittedCanvas::followSplitHover(QPointF position)
{
    // Called on each move; push and pop ignore repeats, so no check of the current cursor is
    // needed here.
    if (showsSplitComparison() && splitHandleRect().contains(position))
        splitCursor_.push(Qt::SizeHorCursor);
    else
        splitCursor_.pop();
}

void FittedCanvas::modelChanged()
{
    // The comparison can end under the pointer, as when the mode changes or an image goes. The
    // cursor and any drag are dropped at once, without waiting for another mouse event, and before
    // the early return below.
    if (!showsSplitComparison()) {
        splitCursor_.pop();
        splitPress_.reset();
        splitDragging_ = false;
    }
    Shown now = Shown::of(model_);
    if (shown_ && shown_->sameAs(now))
        return;
    // The snapshot is stored before the repaint is requested, so the next notification is compared
    // with what this one asked to show.
    shown_ = std::make_unique<Shown>(std::move(now));
    update();
}

void FittedCanvas::leaveEvent(QEvent* event)
{
    splitCursor_.pop();
    QWidget::leaveEvent(event);
}

void FittedCanvas::hideEvent(QHideEvent* event)
{
    // The resize cursor overrides the whole application's, so it must not stay behind when the
    // canvas is hidden with the pointer on the handle.
    splitCursor_.pop();
    QWidget::hideEvent(event);
}

}  // namespace quessel
