#pragma once

#include <functional>

#include <QPointF>

class QMenu;
class QMouseEvent;
class QWidget;

namespace quessel {

// Adds the right mouse button to an on-image tool. Qt hands an event a widget ignores to that
// widget's parent, not to the widget beneath it, so a transparent widget laid on top could not
// let left clicks through; the tool's own surface gives its mouse events to this handler
// instead, which takes only the right button's. A right press, its drags and its release are
// reported as a drag in the surface's coordinates (origin at its top left, y downwards). When a
// menu is given for the pressed point, that menu opens instead, and the drag and release of
// that press are ignored.
class WhiteBalanceRightDragCatcher {
public:
    using PointCallback = std::function<void(QPointF)>;
    // The menu for a right press at a point, or null for none; a menu given is shown at the
    // pointer and deleted when it closes.
    using MenuForPoint = std::function<QMenu*(QPointF)>;

    WhiteBalanceRightDragCatcher(PointCallback onChanged, PointCallback onEnded, MenuForPoint rightMouseDownMenu = {});

    // Each takes a right-button event and answers true; any other event is left to the surface
    // (false).
    bool mousePress(const QMouseEvent& event);
    bool mouseMove(const QMouseEvent& event);
    bool mouseRelease(const QMouseEvent& event);
    bool isDragging() const { return dragging_; }
    // A drag cut short (the surface went away): nothing more is reported for it.
    void reset() { dragging_ = false; }

private:
    PointCallback onChanged_;
    PointCallback onEnded_;
    MenuForPoint rightMouseDownMenu_;
    bool dragging_ = false;
};

}  // namespace quessel
