/*
 * Draws the square tone-curve graph and turns mouse and key input into calls on the
 * CurveEditorLogic it was given. Painting composites a cached backdrop, then reads the curve from
 * the port and the selection from the logic, so neither is copied into the widget. A handled input
 * step calls the logic, schedules a repaint and emits stepped(). A press is remembered by its
 * start position and stays active until a release, a hide, a lost mouse grab or a deactivated
 * window ends it. Both logic and port are held by reference and must outlive the widget.
 */
#include "app/viewkit/ToneCurveGraph.h"

#include <algorithm>
#include <cmath>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "Brisane/model/ToneCurveEvaluator.h"
#include "app/viewkit/InspectorMetrics.h"
#include "app/viewkit/PaletteQt.h"

namespace quessel {

using brisane::ToneCurvePoint;

namespace {

constexpr PaintColor graphBackground{{26, 26, 26}, 0.86};
constexpr PaintColor gridColour{{90, 90, 90}, 0.42};
constexpr PaintColor borderColour{{90, 90, 90}, 0.55};
constexpr SRGBColor selectedPointFill{78, 141, 156};
constexpr SRGBColor pointFill{26, 26, 26};
constexpr double histogramOpacity = 0.34;
constexpr double minimumSide = 120;

QColor fractions(double red, double green, double blue)
{
    return QColor::fromRgbF(float(red), float(green), float(blue));
}

QColor curveColour(ToneCurveAdjustMode mode)
{
    switch (mode) {
    case ToneCurveAdjustMode::red: return fractions(0.9, 0.3, 0.28);
    case ToneCurveAdjustMode::green: return fractions(0.38, 0.78, 0.36);
    case ToneCurveAdjustMode::blue: return fractions(0.34, 0.54, 0.94);
    case ToneCurveAdjustMode::luminance:
    case ToneCurveAdjustMode::master: break;
    }
    return toQColor(Palette::textPrimary);
}

QPainterPath gridAndDiagonal(double w, double h)
{
    QPainterPath path;
    for (double t : {0.25, 0.5, 0.75}) {
        path.moveTo(w * t, 0);
        path.lineTo(w * t, h);
        path.moveTo(0, h * t);
        path.lineTo(w, h * t);
    }
    path.moveTo(0, h);
    path.lineTo(w, 0);
    return path;
}

// The stored list sampled once per point of width, at least 128 times.
QPainterPath curvePath(const std::vector<ToneCurvePoint>& stored, double w, double h)
{
    // The divisor samples - 1 makes the first sample fall on t = 0 and the last on t = 1. A width
    // of 300 gives 300 samples, the last at 299 / 299; a width of 90 still gives 128.
    const int samples = std::max(128, int(std::lround(w)));
    QPainterPath path;
    for (int i = 0; i < samples; ++i) {
        const double t = double(i) / (samples - 1);
        const double v = brisane::ToneCurveEvaluator::pointValue(t, stored);
        // Curve values grow upwards but widget y grows downwards, so v = 1 lands on y = 0 and v =
        // 0 on y = h.
        const QPointF at(w * t, h * (1 - v));
        if (i == 0)
            path.moveTo(at);
        else
            path.lineTo(at);
    }
    return path;
}

}  // namespace

// Returns the cached image while every input equals that of the last drawing, otherwise draws it
// again in place. The reference points to a member, so its content changes with the next call that
// has different inputs.
const QImage& ToneCurveBackdrop::image(double side, double pixelRatio,
                                       const std::optional<brisane::HistogramData>& histogram, bool showsRGB)
{
    if (side == side_ && pixelRatio == pixelRatio_ && showsRGB == showsRGB_ && histogram == histogram_
        && !image_.isNull())
        return image_;
    side_ = side;
    pixelRatio_ = pixelRatio;
    showsRGB_ = showsRGB;
    histogram_ = histogram;
    // The image is sized in device pixels and rounded up so that the square is fully covered: side
    // 201 at ratio 1.25 is 251.25, which gives 252 pixels.
    const int pixels = std::max(1, int(std::ceil(side * pixelRatio)));
    if (image_.width() != pixels || image_.height() != pixels)
        image_ = QImage(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // With the ratio set on the image, the painter below works in the same logical units as the
    // widget.
    image_.setDevicePixelRatio(pixelRatio);
    // The buffer may be reused from an earlier drawing and the background colour is translucent,
    // so without this clearing the old picture would show through.
    image_.fill(Qt::transparent);

    QPainter painter(&image_);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, side, side);
    painter.fillRect(square, toQColor(graphBackground));
    if (histogram && histogram->sampleCount >= 1) {
        const QSize plotSize(int(std::lround(side)), int(std::lround(side)));
        painter.setOpacity(histogramOpacity);
        painter.drawImage(QPointF(0, 0), histogramLayer_.image(histogram, showsRGB, plotSize, pixelRatio));
        // Only the histogram is faint; the grid drawn next needs full opacity again.
        painter.setOpacity(1);
    }
    painter.strokePath(gridAndDiagonal(side, side), QPen(toQColor(gridColour), 0.75));
    return image_;
}

ToneCurveGraph::ToneCurveGraph(CurveEditorLogic& logic, CurveEditorPort& port, QWidget* parent)
    : QWidget(parent), logic_(logic), port_(port)
{
    setObjectName("toneCurveGraph");
    // Key events reach the widget only while it has the focus, which a click gives it, so Delete
    // works after a press in the graph.
    setFocusPolicy(Qt::ClickFocus);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Layouts call heightForWidth() only when the size policy carries this flag; without it the
    // graph would not be kept as high as it is wide.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setToolTip("Press an empty spot to add a point and drag it into place; drag a point to move it; drag an end point "
               "up or down to invert the curve; double-click or press Delete to remove an interior point");
    setAccessibleName("Tone curve graph");
}

void ToneCurveGraph::setMode(ToneCurveAdjustMode mode, bool isBlackAndWhite)
{
    // Only what is shown changes here; the logic is not told. Since channel() is worked out from
    // mode_ at each call, the next input step already uses the new channel.
    mode_ = mode;
    blackAndWhite_ = isBlackAndWhite;
    update();
}

void ToneCurveGraph::setHistogram(std::optional<brisane::HistogramData> histogram)
{
    histogram_ = std::move(histogram);
    update();
}

bool ToneCurveGraph::histogramShowsRGB() const
{
    return !blackAndWhite_ && mode_ != ToneCurveAdjustMode::luminance;
}

QSize ToneCurveGraph::sizeHint() const
{
    const int side = int(std::lround(200 * inspectorScale()));
    return {side, side};
}

QSize ToneCurveGraph::minimumSizeHint() const
{
    const int side = int(std::lround(minimumSide));
    return {side, side};
}

double ToneCurveGraph::side() const
{
    return std::min(width(), height());
}

QPointF ToneCurveGraph::origin() const
{
    // With a widget of 301 by 200 the side is 200 and the left margin 50.5, floored to 50.
    const double s = side();
    // Whole points, so that the backdrop is composited without resampling.
    return {std::floor((width() - s) / 2), std::floor((height() - s) / 2)};
}

GraphPosition ToneCurveGraph::graphPosition(const QPointF& widgetPoint) const
{
    // The result is relative to the square's corner and is not clamped: a pointer left of or above
    // the square gives negative coordinates.
    const QPointF at = widgetPoint - origin();
    return {at.x(), at.y()};
}

void ToneCurveGraph::paintEvent(QPaintEvent*)
{
    const double s = side();
    if (s <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(origin());
    const QRectF square(0, 0, s, s);
    painter.drawImage(QPointF(0, 0), backdrop_.image(s, devicePixelRatioF(), histogram_, histogramShowsRGB()));

    // The curve is fetched at every paint, so a change made elsewhere shows after a plain
    // update().
    const brisane::ToneCurveSettings curve = port_.boundCurve();
    const QColor colour = curveColour(mode_);
    painter.strokePath(curvePath(curve.storedPoints(channel()), s, s), QPen(colour, 2));

    const double scale = inspectorScale();
    // The line above is sampled from storedPoints(), while the handles are drawn from points().
    // The selected index counts in this second list.
    const std::vector<ToneCurvePoint> points = curve.points(channel());
    const std::optional<int> selected = logic_.selectedPointIndex();
    painter.setPen(QPen(colour, 1.5));
    for (int k = 0; k < int(points.size()); ++k) {
        // An empty optional equals no index, so without a selection every point gets the smaller,
        // unselected look.
        const bool isSelected = selected == k;
        const double d = (isSelected ? 13 : 10) * scale;
        const GraphPosition at = CurveEditorLogic::graphPosition(points[std::size_t(k)], s);
        painter.setBrush(toQColor(isSelected ? selectedPointFill : pointFill));
        painter.drawEllipse(QPointF(at.x, at.y), d / 2, d / 2);
    }

    // The brush still holds the fill of the last point and would otherwise paint over the whole
    // graph.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(toQColor(borderColour), 1));
    // A pen one unit wide is centred on its path, so moving the edges in by half a unit keeps the
    // border inside the square.
    painter.drawRect(square.adjusted(0.5, 0.5, -0.5, -0.5));
}

// Shared by the single press and the double-click. The press is passed on as a drag of no length,
// with start and current position equal, so the logic handles it through the same entry as later
// moves.
void ToneCurveGraph::beginPress(const QPointF& widgetPoint)
{
    pressActive_ = true;
    pressStart_ = graphPosition(widgetPoint);
    setFocus(Qt::MouseFocusReason);
    logic_.drag(pressStart_, pressStart_, side(), channel());
}

void ToneCurveGraph::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    beginPress(event->position());
    update();
    Q_EMIT stepped();
}

void ToneCurveGraph::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressActive_ || !(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    // The logic gets the fixed start with each current position, not the distance from the
    // previous move.
    logic_.drag(pressStart_, graphPosition(event->position()), side(), channel());
    update();
    Q_EMIT stepped();
}

void ToneCurveGraph::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressActive_)
        return QWidget::mouseReleaseEvent(event);
    // The logic's release gets the start of the press, not the position where the button came up;
    // moves have already been reported by drag().
    logic_.release(pressStart_, side(), channel());
    pressActive_ = false;
    logic_.cancel();  // the press is over: after a release this does nothing
    update();
    Q_EMIT stepped();
}

// Qt delivers a double-click as press, release, double-click, release: the double-click is the
// second press (it selects the point under the pointer) and then removes the selected point.
void ToneCurveGraph::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    // The press must come first, because deleteSelected() works on the selection it makes. The
    // press stays active until the release that follows the double-click.
    beginPress(event->position());
    logic_.deleteSelected(channel());
    update();
    Q_EMIT stepped();
}

void ToneCurveGraph::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Delete && event->key() != Qt::Key_Backspace)
        return QWidget::keyPressEvent(event);
    logic_.deleteKey(channel());
    update();
    Q_EMIT stepped();
}

// Hiding, a lost grab and a deactivated window can all report the same press. The flag lets the
// first one cancel it and emit stepped(); later ones, or those without a press, do nothing.
void ToneCurveGraph::pressLost()
{
    if (!pressActive_)
        return;
    pressActive_ = false;
    logic_.cancel();
    update();
    Q_EMIT stepped();
}

void ToneCurveGraph::hideEvent(QHideEvent* event)
{
    pressLost();
    QWidget::hideEvent(event);
}

bool ToneCurveGraph::event(QEvent* event)
{
    // Another window or popup took the pointer: the press ends without its release.
    if (event->type() == QEvent::UngrabMouse || event->type() == QEvent::WindowDeactivate)
        pressLost();
    // The event is only observed, so it still goes on to the normal handlers.
    return QWidget::event(event);
}

}  // namespace quessel
