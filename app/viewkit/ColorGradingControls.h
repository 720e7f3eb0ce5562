#pragma once

#include <array>
#include <functional>

#include <QWidget>

#include "app/viewkit/ColorGradeWheelMaths.h"
#include "app/viewkit/ColorGradingFocus.h"
#include "app/viewkit/DoubleBinding.h"

class QLabel;

namespace quessel {

class ColorGradeWheel;
class ColorGradeWheelArea;
class InspectorContext;
class SegmentedPicker;
class SliderRow;

// The hue and the strength of one grade wheel.
struct ColorGradeWheelBindings {
    DoubleBinding hue;
    DoubleBinding amount;
};

// The ten numbers of a colour grade: four wheels (in channel order) and the two sliders.
struct ColorGradingBindings {
    std::array<ColorGradeWheelBindings, 4> wheels;
    DoubleBinding blending;
    DoubleBinding balance;
};

// Writes the hue and the strength of one wheel in a single write.
using ColorGradeWheelWriter = std::function<void(ColorGradeWheelChannel, double hue, double amount)>;

// The colour grading controls over any ten numbers (a frame's recipe, a mask layer): the
// "Adjust" picker of the wheels shown (the three tonal wheels together, or one wheel large),
// the note of the global wheel, and the Blending and Balance rows. Every wheel and both rows
// report their drags through `onEditingChanged`; with a `writeWheel` a wheel move is one write
// of its channel, without one the wheel writes its hue binding, then its amount binding. A new
// instance starts at "3-Way"; the choice is never stored. The controls hold no copy of the
// values: `refresh` shows the bindings again. In a column narrower than their full size the
// wheels give way to its width and the picker's segments give up their padding, the picker
// moving under "Adjust" where even that is not enough.
class ColorGradingControls : public QWidget {
    Q_OBJECT

public:
    ColorGradingControls(ColorGradingBindings bindings, std::function<void(bool)> onEditingChanged,
                         ColorGradeWheelWriter writeWheel, InspectorContext* context, QWidget* parent = nullptr);

    ColorGradingFocus gradingFocus() const { return focus_; }
    // Shows the wheels of `focus` (what choosing its segment does); writes nothing.
    void setGradingFocus(ColorGradingFocus focus);
    void refresh();

    QLabel& adjustLabel() const { return *adjustLabel_; }
    SegmentedPicker& focusPicker() const { return *picker_; }
    ColorGradeWheel& wheel(ColorGradeWheelChannel channel) const;
    QLabel& globalNote() const { return *globalNote_; }
    SliderRow& blendingRow() const { return *blending_; }
    SliderRow& balanceRow() const { return *balance_; }

    static const char* const globalNoteText;
    static const char* const blendingHelp;
    static const char* const balanceHelp;

private:
    ColorGradingFocus focus_ = ColorGradingFocus::overview;
    QLabel* adjustLabel_;
    SegmentedPicker* picker_;
    std::array<ColorGradeWheel*, 4> wheels_{};
    ColorGradeWheelArea* wheelArea_;
    QLabel* globalNote_;
    SliderRow* blending_;
    SliderRow* balance_;
};

}  // namespace quessel
