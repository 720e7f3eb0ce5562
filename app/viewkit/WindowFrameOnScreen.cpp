/*
 * Works out a window's frame by comparing its outer and contents rectangles, and borrows the frame
 * of a neighbouring window while it has none. All-zero margins count as "not framed yet"
 * throughout, which is what moves each lookup on to its next source.
 */
#include "app/viewkit/WindowFrameOnScreen.h"

#include <QApplication>
#include <QWidget>

namespace quessel {

namespace {

// The frame of a window like `window`: that of the window it opens over, else of another
// shown window; none where no window has a frame.
QMargins framedNeighbourMarginsOf(const QWidget& window)
{
    // The parent may be a widget deep inside its window, hence owner->window().
    if (const QWidget* owner = window.parentWidget())
        if (const QMargins margins = frameMarginsOf(*owner->window()); !margins.isNull())
            return margins;
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other == &window || !other->isVisible() || other->windowType() == Qt::Popup ||
            other->windowType() == Qt::ToolTip)
            continue;
        if (const QMargins margins = frameMarginsOf(*other); !margins.isNull())
            return margins;
    }
    return {};
}

}  // namespace

QMargins frameMarginsOf(const QWidget& window)
{
    const QRect frame = window.frameGeometry();
    const QRect contents = window.geometry();
    // A frame starting at y 100 around contents starting at y 130 gives a top margin of 30.
    return {contents.left() - frame.left(), contents.top() - frame.top(), frame.right() - contents.right(),
            frame.bottom() - contents.bottom()};
}

QMargins likelyFrameMargins(const QWidget& window)
{
    if (const QMargins own = frameMarginsOf(window); !own.isNull())
        return own;
    if (const QMargins neighbours = framedNeighbourMarginsOf(window); !neighbours.isNull())
        return neighbours;
    return frameAllowance;
}

QRect frameOnScreen(const QWidget& window)
{
    if (const QMargins own = frameMarginsOf(window); !own.isNull())
        return window.frameGeometry();
    // Unlike likelyFrameMargins(), this does not fall back to the allowance: with no framed
    // neighbour the bare contents rectangle is returned.
    return window.geometry().marginsAdded(framedNeighbourMarginsOf(window));
}

}  // namespace quessel
