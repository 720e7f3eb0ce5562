#pragma once

#include "app/viewkit/EstimatedProgressBar.h"

namespace quessel {

// The estimated bar of the healing model's one-time preparation: it fills towards 90 % over
// about 12 seconds from the first time the program saw the preparation (so a canvas rebuilt
// meanwhile continues the bar rather than restarting it), holds there, and goes when the canvas
// stops showing it.
class HealModelPreparationMeter : public EstimatedProgressBar {
public:
    explicit HealModelPreparationMeter(QWidget* parent = nullptr);
};

}  // namespace quessel
