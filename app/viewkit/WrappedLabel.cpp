#include "app/viewkit/WrappedLabel.h"

#include <algorithm>

#include <QResizeEvent>

namespace quessel {

WrappedLabel::WrappedLabel(const QString& text, QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setText(text);
}

int WrappedLabel::heightForWidth(int width) const
{
    // A layout asks at its rows' widest minimum; the label is no wider than it was laid out.
    const int shown = laidOutWidth_ > 0 ? std::min(width, laidOutWidth_) : width;
    return QLabel::heightForWidth(shown);
}

void WrappedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    if (event->size().width() == laidOutWidth_)
        return;
    laidOutWidth_ = event->size().width();
    updateGeometry();  // the height for the new width
}

}  // namespace quessel
