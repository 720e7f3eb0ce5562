#pragma once

#include <array>

#include <QWidget>

#include "app/viewkit/ColorGradingFocus.h"

namespace quessel {

class ColorGradeWheel;

// Where the colour grading wheels stand: in the overview the midtones wheel centred above the
// shadows and highlights wheels, which share the width below in three equal gaps; a focused
// wheel alone, centred. The wheels of other channels are hidden.
class ColorGradeWheelArea : public QWidget {
public:
    // The four wheels in channel order; they become this area's children.
    explicit ColorGradeWheelArea(std::array<ColorGradeWheel*, 4> wheels, QWidget* parent = nullptr);

    // Shows the wheels of `focus` at their diameters for the text-size `scale`.
    void showFocus(ColorGradingFocus focus, double scale);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ColorGradeWheel& wheel(ColorGradeWheelChannel channel) const;
    void layOut();

    std::array<ColorGradeWheel*, 4> wheels_;
    ColorGradingFocus focus_ = ColorGradingFocus::overview;
};

}  // namespace quessel
