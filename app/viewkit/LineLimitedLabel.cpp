/*
 * A label that wraps its text at word boundaries onto a limited number of lines and elides what
 * does not fit. shownLines(int) does the line breaking, and both heightForWidth and paintEvent go
 * through it, so the height a layout reserves and the lines painted come from the same breaks.
 * Nothing is cached: each call lays out text() again in the current font.
 */
#include "app/viewkit/LineLimitedLabel.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include "app/viewkit/ElidedLabel.h"

namespace quessel {

LineLimitedLabel::LineLimitedLabel(int maximumLines, QWidget* parent)
    : QLabel(parent)
    , maximumLines_(std::max(1, maximumLines))
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag in the policy, layouts would not ask heightForWidth, and wrapped lines
    // would get no extra height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QStringList LineLimitedLabel::shownLines(int width) const
{
    const QString whole = text();
    // No text or no room gives no lines at all; heightForWidth still counts that as one.
    if (whole.isEmpty() || width <= 0)
        return {};
    QTextLayout layout(whole, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    while (lines.size() < maximumLines_) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The last line takes the rest of the text, cut where it no longer fits.
        const bool last = lines.size() == maximumLines_ - 1;
        const QString piece = last ? whole.mid(line.textStart()) : whole.mid(line.textStart(), line.textLength());
        // Word wrap does not break inside a word, so earlier lines are elided too, in case one
        // word is wider than the line. Trimming drops the space at which the line was broken.
        lines.append(elidedToFit(font(), piece.trimmed(), Qt::ElideRight, width));
    }
    layout.endLayout();
    return lines;
}

QStringList LineLimitedLabel::shownLines() const
{
    return shownLines(contentsRect().width());
}

QSize LineLimitedLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const int wide = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text())));
    return {wide + margins.left() + margins.right(), fontMetrics().lineSpacing() + margins.top() + margins.bottom()};
}

QSize LineLimitedLabel::minimumSizeHint() const
{
    const double least = leastElidedAdvance(QFontMetricsF(font()), text());
    const QMargins margins = contentsMargins();
    return {static_cast<int>(std::ceil(least)) + 1 + margins.left() + margins.right(),
            fontMetrics().lineSpacing() + margins.top() + margins.bottom()};
}

int LineLimitedLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // An empty label keeps the height of one line, so its row does not collapse.
    const auto lines = std::max<qsizetype>(1, shownLines(width - margins.left() - margins.right()).size());
    return static_cast<int>(lines) * fontMetrics().lineSpacing() + margins.top() + margins.bottom();
}

void LineLimitedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    const QRect area = contentsRect();
    const QStringList lines = shownLines(area.width());
    const QFontMetricsF metrics(font());
    const double spacing = fontMetrics().lineSpacing();
    const double block = spacing * double(lines.size());
    // Centres the block: two lines of spacing 16 in a height of 60 start 14 down. A block taller
    // than the area starts at its top, so the first lines stay visible.
    double top = area.top() + std::max(0.0, (area.height() - block) / 2);
    for (const QString& line : lines) {
        // The point given to drawText is on the baseline, hence the ascent.
        painter.drawText(QPointF(area.left(), top + metrics.ascent()), line);
        top += spacing;
    }
}

}  // namespace quessel
