#pragma once

#include <array>

#include <QWidget>

#include "app/viewkit/ColorGradingFocus.h"

namespace quessel {

class ColorGradeWheel;

// Where the colour grading wheels stand: in the overview the midtones wheel centred above the
// shadows and highlights wheels, which share the width below in three equal gaps; a focused
// wheel alone, centred. The wheels of other channels are hidden. Each wheel has its diameter
// for the focus and the text size wherever the area's width allows it, and gives way to that
// width where it does not (colorGradingFittedWheelDiameter); the area is as high as its wheels
// at its width.
class ColorGradeWheelArea : public QWidget {
public:
    // The four wheels in channel order; they become this area's children.
    explicit ColorGradeWheelArea(std::array<ColorGradeWheel*, 4> wheels, QWidget* parent = nullptr);

    // Shows the wheels of `focus` at their diameters for the text-size `scale`.
    void showFocus(ColorGradingFocus focus, double scale);

    // The width at the wheels' full diameters, and the height there.
    QSize sizeHint() const override;
    // As narrow as the shown wheels' titles allow.
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ColorGradeWheel& wheel(ColorGradeWheelChannel channel) const;
    double diameterAt(ColorGradeWheelChannel channel, int width) const;
    QSize wheelSizeAt(ColorGradeWheelChannel channel, int width) const;
    // The one wheel a focus other than the overview shows.
    ColorGradeWheelChannel focusedChannel() const;
    void layOut();

    std::array<ColorGradeWheel*, 4> wheels_;
    ColorGradingFocus focus_ = ColorGradingFocus::overview;
    double scale_ = 1;
};

}  // namespace quessel
