#include "app/viewkit/ElidedLabel.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QFontMetricsF>
#include <QTextBoundaryFinder>

namespace quessel {

QString withoutSpaceBeforeEllipsis(const QString& whole, QString shown)
{
    // The cut's ellipsis stands where the shown text first parts from the whole one.
    qsizetype ellipsis = 0;
    while (ellipsis < shown.size() && ellipsis < whole.size() && shown[ellipsis] == whole[ellipsis])
        ++ellipsis;
    if (ellipsis >= shown.size() || shown[ellipsis] != QChar(0x2026))
        return shown;
    qsizetype wordEnd = ellipsis;
    while (wordEnd > 1 && shown[wordEnd - 1].isSpace())
        --wordEnd;
    shown.remove(wordEnd, ellipsis - wordEnd);
    return shown;
}

// `text` elided so that its advance fits `width`. Qt's elision can give back a text a pixel or
// two wider than asked for (it leaves out part of the ellipsis's advance), which the label's edge
// would cut: it is asked again with less room until the text fits.
QString elidedToFit(const QFont& font, const QString& text, Qt::TextElideMode mode, int width)
{
    const QFontMetricsF metrics(font);
    const auto overshoot = [&](const QString& shown) {
        return static_cast<int>(std::ceil(metrics.horizontalAdvance(shown) - width));
    };
    int room = width;
    QString shown = metrics.elidedText(text, mode, room);
    for (int over = overshoot(shown); over > 0 && room > 0; over = overshoot(shown)) {
        room = std::max(0, room - over);
        shown = metrics.elidedText(text, mode, room);
    }
    return withoutSpaceBeforeEllipsis(text, shown);
}

double leastElidedAdvance(const QFontMetricsF& metrics, const QString& text)
{
    QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, text);
    const qsizetype firstLetter = std::max<qsizetype>(1, letters.toNextBoundary());
    return std::min(metrics.horizontalAdvance(text), metrics.horizontalAdvance(text.left(firstLetter) + QChar(0x2026)));
}

ElidedLabel::ElidedLabel(QString text, Qt::TextElideMode mode, QWidget* parent)
    : QLabel(parent)
    , mode_(mode)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFullText(std::move(text));
}

void ElidedLabel::setFullText(QString text)
{
    fullText_ = std::move(text);
    elide();
}

QSize ElidedLabel::sizeHint() const
{
    const QSize shown = QLabel::sizeHint();
    const QFontMetricsF metrics(font());
    const double more = metrics.horizontalAdvance(fullText_) - metrics.horizontalAdvance(text());
    return {shown.width() + std::max(0, static_cast<int>(std::ceil(more))), shown.height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        elide();
}

void ElidedLabel::elide()
{
    const QString shown = elidedToFit(font(), fullText_, mode_, std::max(0, contentsRect().width()));
    if (text() != shown)
        setText(width() > 0 ? shown : fullText_);
}

}  // namespace quessel
