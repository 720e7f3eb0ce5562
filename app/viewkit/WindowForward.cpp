#include "app/viewkit/WindowForward.h"

#include <QWidget>

namespace quessel {

void bringWindowForward(QWidget& window)
{
    // show() alone leaves a minimised window minimised.
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace quessel
