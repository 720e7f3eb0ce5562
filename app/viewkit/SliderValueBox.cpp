/*
 * Sorts keys between the number field, the row that owns it and the application. Qt sends a
 * ShortcutOverride before a key press: accepting it keeps the key as typing, ignoring it lets a
 * matching shortcut run. event() makes that choice, and keyPressEvent() then acts on an Escape
 * that arrives as a plain key. Both ask hasPendingEdit, and an unset callback counts as nothing
 * pending.
 */
#include "app/viewkit/SliderValueBox.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace quessel {

SliderValueBox::SliderValueBox(QWidget* parent)
    : QLineEdit(parent)
{
    setFrame(false);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette colours = palette();
    colours.setColor(QPalette::Text, QColor(224, 224, 224));
    // The transparent base lets the rounded background from paintEvent show through the line
    // edit's own drawing.
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
}

// Looks at the key alone, so Ctrl+Shift+Left stays in the field just as Ctrl+Left does, while
// Ctrl+Z is declined.
bool SliderValueBox::keepsShortcut(int key)
{
    switch (key) {
    case Qt::Key_A:
    case Qt::Key_C:
    case Qt::Key_V:
    case Qt::Key_X:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

bool SliderValueBox::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            const bool pending = hasPendingEdit && hasPendingEdit();
            event->setAccepted(pending);
            return true;
        }
        if ((key->modifiers() & Qt::ControlModifier) && !keepsShortcut(key->key())) {
            event->ignore();  // the application's shortcut runs
            return true;
        }
    }
    return QLineEdit::event(event);
}

void SliderValueBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (hasPendingEdit && hasPendingEdit()) {
            if (onEscape)
                onEscape();
            event->accept();
        } else {
            event->ignore();
        }
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void SliderValueBox::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason && onFocusLost)
        onFocusLost();
}

void SliderValueBox::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before the base class opens its own on the same
        // widget.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 3, 3);
        painter.fillPath(shape, QColor(26, 26, 26, 153));
    }
    QLineEdit::paintEvent(event);
}

}  // namespace quessel
