#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

namespace quessel {

// What a window manager's frame is likely to add around a window's contents before any window
// of the application has been framed: a title bar and thin borders, a little more than most
// window managers draw, so that a window placed by it keeps its frame on the screen.
inline constexpr QMargins frameAllowance{4, 32, 4, 4};

// What the window manager's frame adds around `window`'s contents; none until it has framed it.
QMargins frameMarginsOf(const QWidget& window);

// The frame `window` will likely have: its own once the window manager has framed it, else one
// like that of the window it opens over, else of another shown window of the application, else
// the allowance.
QMargins likelyFrameMargins(const QWidget& window);

// Where `window` is on its screen with the window manager's frame around it (the title bar
// above): its own frame once the window manager has told it, else one as large as that of the
// window it opens over, else as that of another shown window of the application. Just shown,
// a window has no frame yet; placed by its contents alone, its title bar would be put off the
// screen's top edge.
QRect frameOnScreen(const QWidget& window);

}  // namespace quessel
