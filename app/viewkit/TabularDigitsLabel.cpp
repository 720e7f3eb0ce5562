/*
 * Extends QLabel's size and painting for fonts whose digits differ in width. sizeHint and
 * paintEvent use the same tabular measurements, so the space asked for fits what is drawn.
 */
#include "app/viewkit/TabularDigitsLabel.h"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

namespace quessel {

TabularDigitsLabel::TabularDigitsLabel(const QString& text, QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setText(text);
}

QSize TabularDigitsLabel::sizeHint() const
{
    QSize size = QLabel::sizeHint();
    const QFontMetricsF metrics(font());
    // The base hint counts the digits at their own advances, so only the difference is added. A
    // difference of 3.2 widens the hint by 4; with equal digits it is 0.
    const double more = tabularTextWidth(text(), metrics) - metrics.horizontalAdvance(text());
    size.rwidth() += static_cast<int>(std::ceil(more));
    return size;
}

QSize TabularDigitsLabel::minimumSizeHint() const
{
    // Keeps a layout from squeezing the label below its full line.
    return sizeHint();
}

void TabularDigitsLabel::paintEvent(QPaintEvent* event)
{
    if (digitsAdvanceAlike(QFontMetricsF(font()))) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    drawTabularText(painter, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()), text());
}

}  // namespace quessel
