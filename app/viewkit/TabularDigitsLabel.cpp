#include "app/viewkit/TabularDigitsLabel.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

namespace quessel {

TabularTextLine tabularTextLine(const QString& text, double digitCell,
                                const std::function<double(const QString&)>& advance)
{
    TabularTextLine line;
    QString run;
    const auto endRun = [&] {
        if (run.isEmpty())
            return;
        const double width = advance(run);
        line.pieces.push_back({run, line.width, width, false});
        line.width += width;
        run.clear();
    };
    for (const QChar character : text) {
        if (character >= QLatin1Char('0') && character <= QLatin1Char('9')) {
            endRun();
            line.pieces.push_back({QString(character), line.width, digitCell, true});
            line.width += digitCell;
        } else {
            run += character;
        }
    }
    endRun();
    return line;
}

double widestDigitAdvance(const QFontMetricsF& metrics)
{
    double widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit)
        widest = std::max(widest, metrics.horizontalAdvance(QLatin1Char(digit)));
    return widest;
}

bool digitsAdvanceAlike(const QFontMetricsF& metrics)
{
    const double zero = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (std::abs(metrics.horizontalAdvance(QLatin1Char(digit)) - zero) > 1e-3)
            return false;
    }
    return true;
}

namespace {

TabularTextLine lineOf(const QString& text, const QFontMetricsF& metrics)
{
    return tabularTextLine(text, widestDigitAdvance(metrics),
                           [&metrics](const QString& run) { return metrics.horizontalAdvance(run); });
}

}  // namespace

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
    if (digitsAdvanceAlike(metrics))
        return size;
    const double more = lineOf(text(), metrics).width - metrics.horizontalAdvance(text());
    size.rwidth() += static_cast<int>(std::ceil(more));
    return size;
}

QSize TabularDigitsLabel::minimumSizeHint() const
{
    return sizeHint();
}

void TabularDigitsLabel::paintEvent(QPaintEvent* event)
{
    const QFontMetricsF metrics(font());
    if (digitsAdvanceAlike(metrics)) {
        QLabel::paintEvent(event);
        return;
    }
    const TabularTextLine line = lineOf(text(), metrics);
    const QRectF area = contentsRect();
    const Qt::Alignment along = QStyle::visualAlignment(layoutDirection(), alignment());
    double start = area.left();
    if (along & Qt::AlignRight)
        start = area.right() + 1 - line.width;
    else if (along & Qt::AlignHCenter)
        start = area.left() + (area.width() - line.width) / 2;
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    for (const TabularTextPiece& piece : line.pieces) {
        const double indent = piece.digit ? (piece.width - metrics.horizontalAdvance(piece.text)) / 2 : 0;
        const QRectF cell(start + piece.left + indent, area.top(), piece.width, area.height());
        painter.drawText(cell, Qt::AlignLeft | (alignment() & Qt::AlignVertical_Mask) | Qt::TextSingleLine, piece.text);
    }
}

}  // namespace quessel
