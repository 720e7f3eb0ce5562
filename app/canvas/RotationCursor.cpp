/*
 * Paints a two-headed arc for one of eight 45° sectors and hands it out as a cursor from a static
 * array filled on demand. The glyph is laid out about the origin with y up; paintGlyph sets up the
 * matching transform before it draws.
 */
#include "app/canvas/RotationCursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include <array>
#include <cmath>
#include <numbers>
#include <optional>

namespace quessel {
namespace {

constexpr int cursorSide = 24;
constexpr double arcRadius = 7;
constexpr double arcStartDegrees = 160;
constexpr double arcEndDegrees = 20;

QPointF onCircle(double radius, double degrees)
{
    const double a = degrees * std::numbers::pi / 180;
    return {radius * std::cos(a), radius * std::sin(a)};
}

// Drawn with y up about the centre: the arc from 160° over the top to 20°.
QPainterPath arcPath()
{
    QPainterPath path(onCircle(arcRadius, arcStartDegrees));
    // Approximates the arc by 5° chords, from 155° down to 25°. The last line goes to the exact
    // end angle, where the arrowhead sits.
    for (double degrees = arcStartDegrees - 5; degrees > arcEndDegrees; degrees -= 5)
        path.lineTo(onCircle(arcRadius, degrees));
    path.lineTo(onCircle(arcRadius, arcEndDegrees));
    return path;
}

// The arrowhead at an end of the arc: its base along the radius, 3 points either side of the
// arc, its tip 5.5 points along the tangent, away from the arc.
QPolygonF arrowhead(double degrees, double awayDirection)
{
    const double a = degrees * std::numbers::pi / 180;
    const QPointF radial{std::cos(a), std::sin(a)};
    // The unscaled tangent points towards growing angles. That leads away from the arc at 160°,
    // while the 20° end needs -1.
    const QPointF tangent = QPointF{-std::sin(a), std::cos(a)} * awayDirection;
    const QPointF end = radial * arcRadius;
    return QPolygonF{{end - radial * 3, end + radial * 3, end + tangent * 5.5}};
}

void paintGlyph(QPainter& painter, int sector)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(cursorSide / 2.0, cursorSide / 2.0);
    painter.scale(1, -1);  // y up, so that a positive turn is counter-clockwise on screen
    painter.rotate(sector * 45.0);
    const QPainterPath arc = arcPath();
    const std::array heads{arrowhead(arcStartDegrees, 1), arrowhead(arcEndDegrees, -1)};
    const auto pen = [](const QColor& colour, double width) {
        return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    };

    // All the white goes down before any black, so that a white head cannot cover the black arc.
    // The wider white stroke leaves a rim of (4.5 - 2) / 2 = 1.25 points along the arc.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(pen(Qt::white, 4.5));
    painter.drawPath(arc);
    painter.setPen(pen(Qt::white, 3));
    painter.setBrush(Qt::white);
    for (const QPolygonF& head : heads)
        painter.drawPolygon(head, Qt::WindingFill);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(pen(Qt::black, 2));
    painter.drawPath(arc);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (const QPolygonF& head : heads)
        painter.drawPolygon(head, Qt::WindingFill);
}

QCursor madeRotationCursor(int sector)
{
    const double ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // Rounded up so the pixmap covers all 24 points at fractional ratios; a ratio of 1.5 gives 36
    // pixels.
    const int pixels = static_cast<int>(std::ceil(cursorSide * ratio));
    QPixmap pixmap(pixels, pixels);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintGlyph(painter, sector);
    // Painting must end before the cursor takes a copy of the pixmap.
    painter.end();
    return QCursor(pixmap, cursorSide / 2, cursorSide / 2);
}

}  // namespace

const QCursor& rotationCursor(int sector)
{
    static std::array<std::optional<QCursor>, 8> cursors;
    // In C++ -1 % 8 is -1, so 8 is added and the remainder taken again, giving index 7. Filled
    // entries are not replaced, which keeps returned references valid.
    auto& cursor = cursors[static_cast<std::size_t>(((sector % 8) + 8) % 8)];
    if (!cursor)
        cursor = madeRotationCursor(((sector % 8) + 8) % 8);
    return *cursor;
}

}  // namespace quessel
