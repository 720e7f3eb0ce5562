/*
 * Draws a one-line hint that shortens itself to the width it has. The same elided text drives both
 * painting and the tooltip, so the tooltip is worked out again on each resize and whenever the
 * help changes.
 */
#include "app/canvas/HintLabel.h"

#include <QPainter>
#include <algorithm>
#include <QResizeEvent>

namespace quessel {

HintLabel::HintLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void HintLabel::setHelp(const QString& help)
{
    help_ = help;
    updateToolTip();
}

QString HintLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

// As narrow as an ellipsis and a few letters: the bar gives way before the canvas does.
QSize HintLabel::minimumSizeHint() const
{
    const QSize whole = QLabel::minimumSizeHint();
    // The minimum never exceeds the label's own, so a text shorter than the sample isn't padded.
    return {std::min(whole.width(), fontMetrics().horizontalAdvance(QStringLiteral("Wxyz\u2026"))), whole.height()};
}

void HintLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(contentsRect(), static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine),
                     shownText());
}

void HintLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    updateToolTip();
}

void HintLabel::updateToolTip()
{
    // Help wins over the elision test; without it, a text that fits clears the tooltip.
    if (!help_.isEmpty())
        setToolTip(help_);
    else
        setToolTip(shownText() == text() ? QString() : text());
}

}  // namespace quessel
