#include "app/viewkit/WrappedLabel.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QResizeEvent>
#include <QStyleOption>
#include <QTextLayout>

namespace quessel {

namespace {

// However narrow a layout makes the label, words of up to this many characters stay whole.
constexpr int wholeWordCharacters = 20;

// The text as one layout, its line breaks kept.
QString lineSeparated(QString text)
{
    return text.replace(u'\n', QChar::LineSeparator);
}

QTextOption wrapping(QTextOption::WrapMode mode, Qt::Alignment alignment = Qt::AlignLeft)
{
    QTextOption option(alignment & Qt::AlignHorizontal_Mask);
    option.setWrapMode(mode);
    return option;
}

// Lays `layout` out in lines `width` wide, spaced as Qt spaces a label's lines (the font's
// leading between them, each on a whole pixel); the height they take.
double layOutLines(QTextLayout& layout, double width)
{
    const double leading = QFontMetricsF(layout.font()).leading();
    double height = -leading;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        height = std::ceil(height + leading);
        line.setPosition(QPointF(0, height));
        height += line.ascent() + line.descent();
    }
    layout.endLayout();
    return std::max(0.0, height);
}

}  // namespace

WrappedLabel::WrappedLabel(const QString& text, QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setText(text);
}

QStringList WrappedLabel::shownLines() const
{
    QTextLayout lines(lineSeparated(text()), font());
    layOut(lines, textRect().width());
    QStringList shown;
    for (int at = 0; at < lines.lineCount(); ++at) {
        QString line = lines.text().mid(lines.lineAt(at).textStart(), lines.lineAt(at).textLength());
        while (!line.isEmpty() && line.back().isSpace())  // the space or the line break it ends at
            line.chop(1);
        shown << line;
    }
    return shown;
}

QSize WrappedLabel::minimumSizeHint() const
{
    // A label wraps its words anyway; only a word longer than a line would ask for more.
    QSize least = QLabel::minimumSizeHint();
    least.setWidth(std::min(least.width(), fontMetrics().averageCharWidth() * wholeWordCharacters + marginsSize().width()));
    return least;
}

int WrappedLabel::heightForWidth(int width) const
{
    // A layout asks at its rows' widest minimum; the label is no wider than it was laid out.
    const int shown = laidOutWidth_ > 0 ? std::min(width, laidOutWidth_) : width;
    const QSize margins = marginsSize();
    const int textWidth = std::max(0, std::max(shown, minimumWidth()) - margins.width());
    if (!breaksAWord(textWidth))
        return QLabel::heightForWidth(shown);
    QTextLayout lines(lineSeparated(text()), font());
    return static_cast<int>(std::ceil(layOut(lines, textWidth))) + margins.height();
}

void WrappedLabel::paintEvent(QPaintEvent* event)
{
    const QRect inside = textRect();
    // Whole words on every line: drawn by the label itself, as any other label.
    if (!breaksAWord(inside.width())) {
        QLabel::paintEvent(event);
        return;
    }
    QTextLayout lines(lineSeparated(text()), font());
    const double height = layOut(lines, inside.width());
    double top = inside.top();
    if (alignment() & Qt::AlignVCenter)
        top += std::max(0.0, (inside.height() - height) / 2);
    else if (alignment() & Qt::AlignBottom)
        top += std::max(0.0, inside.height() - height);

    QPainter painter(this);
    drawFrame(&painter);
    QStyleOption look;
    look.initFrom(this);  // the colours of its state: disabled, or in an inactive window
    painter.setPen(look.palette.color(foregroundRole()));
    lines.draw(&painter, QPointF(inside.left(), top));
}

void WrappedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    if (event->size().width() == laidOutWidth_)
        return;
    laidOutWidth_ = event->size().width();
    updateGeometry();  // the height for the new width
}

double WrappedLabel::layOut(QTextLayout& lines, int textWidth) const
{
    lines.setTextOption(wrapping(QTextOption::WrapAtWordBoundaryOrAnywhere, alignment()));
    return layOutLines(lines, textWidth);
}

bool WrappedLabel::breaksAWord(int textWidth) const
{
    if (text().isEmpty())
        return false;
    // Laid out between words only, a line holding a word wider than itself runs past its end.
    QTextLayout lines(lineSeparated(text()), font());
    lines.setTextOption(wrapping(QTextOption::WordWrap));
    layOutLines(lines, textWidth);
    for (int at = 0; at < lines.lineCount(); ++at)
        if (lines.lineAt(at).naturalTextWidth() > textWidth)
            return true;
    return false;
}

QRect WrappedLabel::textRect() const
{
    const int inset = margin();
    return contentsRect().adjusted(inset, inset, -inset, -inset);
}

QSize WrappedLabel::marginsSize() const
{
    const QRect inside = textRect();
    return {width() - inside.width(), height() - inside.height()};
}

}  // namespace quessel
