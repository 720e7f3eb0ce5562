/*
 * Draws a label whose text colour and background follow the pointer. The enter, leave and
 * enabled-change handlers all go through setHovering, which stores the state, sets the palette and
 * asks for a repaint; paintEvent then reads the same state.
 */
#include "app/viewkit/SliderName.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/viewkit/InspectorMetrics.h"

namespace quessel {

namespace {

const QColor restingText(181, 181, 181);
const QColor litText(32, 32, 32);
const QColor litFill(212, 212, 212);

}  // namespace

SliderName::SliderName(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setAttribute(Qt::WA_Hover);
    setInspectorFont(*this, 10);
    const int side = int(std::lround(4 * inspectorScale()));
    const int vertical = int(std::lround(2 * inspectorScale()));
    setContentsMargins(side, vertical, side, vertical);
    setHovering(false);
}

void SliderName::enterEvent(QEnterEvent* event)
{
    QLabel::enterEvent(event);
    setHovering(true);
}

void SliderName::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    setHovering(false);
}

void SliderName::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && onDoubleClick)
        onDoubleClick();
}

void SliderName::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // Disabling or enabling drops the highlight, so a name enabled under a resting pointer stays
    // unlit until the pointer enters again. The palette change made by setHovering also arrives in
    // changeEvent, but fails this test, so it does not recurse.
    if (event->type() == QEvent::EnabledChange)
        setHovering(false);
}

void SliderName::setHovering(bool hovering)
{
    hovering_ = hovering;
    QPalette colours = palette();
    const QColor text = hovering_ && isEnabled() ? litText : restingText;
    colours.setColor(QPalette::WindowText, text);
    colours.setColor(QPalette::Disabled, QPalette::WindowText, restingText);
    setPalette(colours);
    update();
}

void SliderName::paintEvent(QPaintEvent* event)
{
    if (hovering_ && isEnabled()) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 4, 4);
        painter.fillPath(shape, litFill);
    }
    // The base class draws the text last, on top of the highlight.
    QLabel::paintEvent(event);
}

}  // namespace quessel
