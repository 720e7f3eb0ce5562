#include "app/viewkit/HoverIconButton.h"

#include <cmath>

#include <QPainter>
#include <QSvgRenderer>

#include "app/viewkit/PaletteQt.h"

namespace quessel {

HoverIconButton::HoverIconButton(QString iconPath, SRGBColor restingColour, double side, QWidget* parent)
    : QAbstractButton(parent)
    , iconPath_(std::move(iconPath))
    , restingColour_(restingColour)
    , side_(side)
{
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
}

void HoverIconButton::setIconPath(const QString& iconPath)
{
    if (iconPath == iconPath_)
        return;
    iconPath_ = iconPath;
    update();
}

void HoverIconButton::setRestingColour(SRGBColor colour)
{
    if (colour == restingColour_)
        return;
    restingColour_ = colour;
    update();
}

QSize HoverIconButton::sizeHint() const
{
    const int side = int(std::lround(side_ + 8));
    return {side, side};
}

void HoverIconButton::enterEvent(QEnterEvent* event)
{
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void HoverIconButton::leaveEvent(QEvent* event)
{
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void HoverIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.4);
    const double ratio = devicePixelRatioF();
    const bool lit = isEnabled() && (hovering_ || isDown());
    const SRGBColor colour = lit ? Palette::textPrimary : restingColour_;
    if (symbol_.isNull() || symbolPath_ != iconPath_ || !(symbolColour_ == colour) || symbolRatio_ != ratio) {
        QImage symbol(QSize(int(std::lround(side_ * ratio)), int(std::lround(side_ * ratio))),
                      QImage::Format_ARGB32_Premultiplied);
        symbol.fill(Qt::transparent);
        {
            QPainter symbolPainter(&symbol);
            QSvgRenderer(iconPath_).render(&symbolPainter);
            symbolPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            symbolPainter.fillRect(symbol.rect(), toQColor(colour));
        }
        symbol.setDevicePixelRatio(ratio);
        symbol_ = symbol;
        symbolPath_ = iconPath_;
        symbolColour_ = colour;
        symbolRatio_ = ratio;
    }
    painter.drawImage(QPointF((width() - side_) / 2, (height() - side_) / 2), symbol_);
}

}  // namespace quessel
