/*
 * Paints a round button whose diameter and symbol both follow one text scale. Setting the scale
 * fixes the widget's size through sizeHint, while enter and leave events record the hover state
 * that painting combines with the enabled state. Clicking is left to QAbstractButton.
 */
#include "app/canvas/RotationHandle.h"

#include <cmath>

#include <QPainter>
#include <QSvgRenderer>

#include "app/viewkit/PaletteQt.h"

namespace quessel {

RotationHandle::RotationHandle(QString iconPath, QWidget* parent)
    : QAbstractButton(parent)
    , iconPath_(std::move(iconPath))
{
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    setTextScale(textScale_);
}

void RotationHandle::setTextScale(double scale)
{
    textScale_ = scale;
    setFixedSize(sizeHint());
    update();
}

QSize RotationHandle::sizeHint() const
{
    // At the default scale of 1.15 this is 43.7, rounded to 44.
    const int side = static_cast<int>(std::lround(38 * textScale_));
    return {side, side};
}

void RotationHandle::enterEvent(QEnterEvent* event)
{
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void RotationHandle::leaveEvent(QEvent* event)
{
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void RotationHandle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.7);
    const bool highlighted = isHighlighted();
    // The half-unit inset keeps the outline, centred on the ellipse's edge, inside the widget.
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(toQColor(PaintColor{Palette::raisedBackground, highlighted ? 0.95 : 0.75}));
    painter.drawEllipse(circle);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(toQColor(PaintColor{Palette::outline, 0.6}), 1));
    painter.drawEllipse(circle);

    // The symbol at the size of a 13·s semibold glyph, tinted.
    const double side = 13 * textScale_ * 1.2;
    const double ratio = devicePixelRatioF();
    // Sized in device pixels to stay sharp: at scale 1.15 the side is 17.94, so a ratio of 2 gives
    // 36 pixels.
    QImage symbol(QSize(std::lround(side * ratio), std::lround(side * ratio)), QImage::Format_ARGB32_Premultiplied);
    symbol.fill(Qt::transparent);
    {
        QPainter symbolPainter(&symbol);
        QSvgRenderer(iconPath_).render(&symbolPainter);
        // SourceIn keeps the symbol's alpha and replaces its colour. This is done on a separate
        // image so the tint cannot touch the circle already painted.
        symbolPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        symbolPainter.fillRect(symbol.rect(), highlighted ? QColor(Qt::white) : toQColor(Palette::textPrimary));
    }
    symbol.setDevicePixelRatio(ratio);
    painter.drawImage(QPointF((width() - side) / 2, (height() - side) / 2), symbol);
}

}  // namespace quessel
