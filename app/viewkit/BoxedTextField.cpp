/*
 * Draws a line edit over a value box: paintEvent lays down the box face, then lets QLineEdit draw
 * its text and prompt on top, which works because the constructor makes the field's base colour
 * transparent.
 */
#include "app/viewkit/BoxedTextField.h"

#include <QPainter>

#include "app/viewkit/InspectorMetrics.h"
#include "app/viewkit/PaletteQt.h"
#include "app/viewkit/ReadOnlyValueBox.h"

namespace quessel {

namespace {

constexpr int outlineWidth = 1;
constexpr double promptOpacity = 0.5;

}  // namespace

BoxedTextField::BoxedTextField(QWidget* parent)
    : QLineEdit(parent)
{
    setFrame(false);  // the box is this field's own
    setTextColour(*this, Palette::textPrimary);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::PlaceholderText, toQColor(PaintColor{Palette::textPrimary, promptOpacity}));
    setPalette(colours);
    setPadding(0, 0);
}

void BoxedTextField::setPadding(int horizontal, int vertical)
{
    // The outline's width is added to the padding, so setPadding(6, 3) gives margins of 7 and 4,
    // and a padding of 0 still keeps the text off the outline.
    setTextMargins(outlineWidth + horizontal, outlineWidth + vertical, outlineWidth + horizontal,
                   outlineWidth + vertical);
}

void BoxedTextField::paintEvent(QPaintEvent* event)
{
    {
        // The inner scope ends this painter before QLineEdit::paintEvent opens its own, as Qt
        // allows one active painter on a widget at a time.
        QPainter painter(this);
        paintValueBoxFace(painter, QRectF(rect()), Palette::buttonBorder);
    }
    QLineEdit::paintEvent(event);
}

}  // namespace quessel
