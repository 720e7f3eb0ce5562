#include "app/canvas/WhiteBalanceMarker.h"

#include <cmath>

#include <QPainter>

namespace quessel {

namespace {

// The on-image accent blue of the outer square, and the yellow of the inner one.
const QColor markerBlue = QColor::fromRgbF(0.12f, 0.52f, 1.0f);
const QColor markerYellow = QColor(255, 214, 10);  // the system yellow
// Room around the outer square for its outline and shadow.
constexpr double edgeRoom = 4;

}  // namespace

WhiteBalanceMarker::WhiteBalanceMarker(QWidget* canvasArea)
    : QWidget(canvasArea)
{
    setObjectName("whiteBalanceMarker");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void WhiteBalanceMarker::place(std::optional<QPointF> centre, double textScale)
{
    if (!centre) {
        hide();
        return;
    }
    centre_ = *centre;
    textScale_ = textScale;
    const int half = static_cast<int>(std::ceil(outerSide(textScale) / 2 + edgeRoom));
    const QPoint middle = centre->toPoint();
    setGeometry(middle.x() - half, middle.y() - half, 2 * half, 2 * half);
    show();
    raise();
    update();
}

void WhiteBalanceMarker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const QPointF centre = centre_ - QPointF(geometry().topLeft());
    const auto square = [&](double side) { return QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side); };
    // The shadow: black at 55 %, one point around both outlines.
    painter.setPen(QPen(QColor(0, 0, 0, 140), 4));
    painter.drawRect(square(outerSide(textScale_)));
    painter.drawRect(square(innerSide(textScale_)));
    painter.setPen(QPen(markerBlue, 2));
    painter.drawRect(square(outerSide(textScale_)));
    painter.setPen(QPen(markerYellow, 2));
    painter.drawRect(square(innerSide(textScale_)));
}

}  // namespace quessel
