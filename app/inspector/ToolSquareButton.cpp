/*
 * Implements a square button that paints its own face. The widget gathers its selected, enabled,
 * hovered and pressed states into a ToolSquareState, toolSquareLook() turns that into colours, rim
 * width and opacity, and paintToolSquareFace() draws the result. The drawing function takes all it
 * needs as arguments and can paint a face without a button. Clicks are tested against the same
 * rounded shape that is drawn.
 */
#include "app/inspector/ToolSquareButton.h"

#include <cmath>

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include "app/viewkit/PaletteQt.h"

namespace quessel {

namespace {

QPainterPath faceShape(const QRectF& area)
{
    QPainterPath shape;
    shape.addRoundedRect(area, toolSquareCornerRadius, toolSquareCornerRadius);
    return shape;
}

}  // namespace

ToolSquareButton::ToolSquareButton(QString iconPath, bool accentRim, QWidget* parent)
    : QAbstractButton(parent)
    , iconPath_(std::move(iconPath))
    , accentRim_(accentRim)
{
    // Clicking a tool leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_Hover);
}

void ToolSquareButton::setSelected(bool selected)
{
    // The tool row sets this on every refresh, so an unchanged value returns early and causes no
    // repaint.
    if (selected == selected_)
        return;
    selected_ = selected;
    update();
}

ToolSquareState ToolSquareButton::faceState() const
{
    return {selected_, isEnabled(), hovering_, isDown(), accentRim_};
}

QSize ToolSquareButton::sizeHint() const
{
    const int side = int(std::lround(toolSquareSide));
    return {side, side};
}

void ToolSquareButton::enterEvent(QEnterEvent* event)
{
    // The hover state is kept here because faceState() needs it when painting; the base class
    // still gets the event.
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ToolSquareButton::leaveEvent(QEvent* event)
{
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// QAbstractButton asks this to decide whether a press counts, so the empty corners outside the
// rounding do not click.
bool ToolSquareButton::hitButton(const QPoint& position) const
{
    return faceShape(QRectF(rect())).contains(position);
}

void ToolSquareButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintToolSquareFace(painter, QRectF(rect()), toolSquareLook(faceState()), iconPath_, devicePixelRatioF());
}

void paintToolSquareFace(QPainter& painter, const QRectF& area, const ToolSquareLook& look, const QString& iconPath,
                         double devicePixelRatio)
{
    // Antialiasing and opacity are changed below; the save and restore pair gives the caller its
    // painter back as it was.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(look.opacity);
    // The rim is stroked inside the face so that its full width shows.
    const double inset = look.rimWidth / 2;
    // A stroke reaches half its width to either side of the path. With a rim 2 wide the path moves
    // in by 1, and the rim's outer edge meets the area's edge.
    const QPainterPath shape = faceShape(area.adjusted(inset, inset, -inset, -inset));
    painter.fillPath(shape, toQColor(look.fill));
    QPen rim(toQColor(look.rim), look.rimWidth);
    rim.setJoinStyle(Qt::MiterJoin);
    rim.setMiterLimit(10);
    painter.strokePath(shape, rim);

    // The symbol at the size of a 19.55-point medium glyph, tinted.
    const double side = toolSquareSymbolPoints * 1.1;
    // The symbol is rendered at device resolution to stay sharp: 19.55 points give a side of about
    // 21.5, which at a ratio of 2 is an image of 43 pixels.
    QImage symbol(QSize(int(std::lround(side * devicePixelRatio)), int(std::lround(side * devicePixelRatio))),
                  QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the tint below depends on the alpha being zero
    // outside the symbol.
    symbol.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the image is changed and drawn further down.
        QPainter symbolPainter(&symbol);
        QSvgRenderer(iconPath).render(&symbolPainter);
        // SourceIn keeps the alpha already in the image and replaces the colour, so the fill tints
        // only the symbol's shape and the icon's own colours do not matter.
        symbolPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        symbolPainter.fillRect(symbol.rect(), toQColor(look.symbol));
    }
    // From here on the image measures in logical units, so it is drawn about `side` wide and the
    // centring below holds at any screen scale.
    symbol.setDevicePixelRatio(devicePixelRatio);
    painter.drawImage(QPointF(area.center().x() - side / 2, area.center().y() - side / 2), symbol);
    painter.restore();
}

}  // namespace quessel
