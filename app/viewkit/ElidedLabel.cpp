#include "app/viewkit/ElidedLabel.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QFontMetricsF>

namespace quessel {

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
    return shown;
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
