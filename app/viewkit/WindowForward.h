#pragma once

class QWidget;

namespace quessel {

// Shows a window of its own in front of the others and gives it the keyboard: a minimised one
// comes back as it was before (maximised stays maximised), hidden or behind another comes up.
void bringWindowForward(QWidget& window);

}  // namespace quessel
