/*
 * Picks the right button's events out of a surface's mouse stream and reports them through two
 * callbacks. A press that opens no menu sets dragging_, and moves and the release are reported
 * only while it is set.
 */
#include "app/canvas/WhiteBalanceRightDragCatcher.h"

#include <QMenu>
#include <QMouseEvent>

namespace quessel {

WhiteBalanceRightDragCatcher::WhiteBalanceRightDragCatcher(PointCallback onChanged, PointCallback onEnded,
                                                           MenuForPoint rightMouseDownMenu)
    : onChanged_(std::move(onChanged))
    , onEnded_(std::move(onEnded))
    , rightMouseDownMenu_(std::move(rightMouseDownMenu))
{
}

bool WhiteBalanceRightDragCatcher::mousePress(const QMouseEvent& event)
{
    if (event.button() != Qt::RightButton)
        return false;
    if (rightMouseDownMenu_) {
        if (QMenu* menu = rightMouseDownMenu_(event.position())) {
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(event.globalPosition().toPoint());
            return true;  // this press is the menu's: no drag
        }
    }
    dragging_ = true;
    if (onChanged_)
        onChanged_(event.position());
    return true;
}

bool WhiteBalanceRightDragCatcher::mouseMove(const QMouseEvent& event)
{
    // For a move, button() is Qt::NoButton, so the held buttons are tested instead.
    if (!(event.buttons() & Qt::RightButton))
        return false;
    if (dragging_ && onChanged_)
        onChanged_(event.position());
    return true;
}

bool WhiteBalanceRightDragCatcher::mouseRelease(const QMouseEvent& event)
{
    if (event.button() != Qt::RightButton)
        return false;
    // After a menu press or a reset() the release is still consumed, but not reported.
    if (!dragging_)
        return true;
    // Cleared before the callback, so isDragging() is already false inside it.
    dragging_ = false;
    if (onEnded_)
        onEnded_(event.position());
    return true;
}

}  // namespace quessel
