#pragma once

#include <QRect>

class QWidget;

namespace quessel {

// Where `window` is on its screen with the window manager's frame around it (the title bar
// above): its own frame once the window manager has told it, else one as large as that of the
// window it opens over, else as that of another shown window of the application. Just shown,
// a window has no frame yet; placed by its contents alone, its title bar would be put off the
// screen's top edge.
QRect frameOnScreen(const QWidget& window);

}  // namespace quessel
