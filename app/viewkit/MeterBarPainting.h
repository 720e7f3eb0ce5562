#pragma once

class QWidget;

namespace quessel {

// The canvas meters' bar: a rounded 4-point track across the widget's middle, filled from the
// left to `fraction` in the progress colour.
void paintMeterBar(QWidget& meter, double fraction);

}  // namespace quessel
