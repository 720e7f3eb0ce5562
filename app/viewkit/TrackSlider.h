#pragma once

#include <functional>
#include <vector>

#include <QColor>
#include <QWidget>

#include "app/viewkit/SliderTrack.h"

namespace quessel {

// The slider under every slider row: a thin track, plain or coloured by a gradient, and a round
// thumb, over doubles. The whole track is a drag surface: a press moves the thumb under the
// pointer at once, and a drag reports exactly one begin and one end, also when the slider is
// hidden mid-drag. Disabled, it ignores drags and draws faded. Its accessible value is the
// value with two fraction digits; increase and decrease step by a hundredth of the range.
class TrackSlider : public QWidget {
    Q_OBJECT

public:
    explicit TrackSlider(QWidget* parent = nullptr);
    // A drag still open reports its end.
    ~TrackSlider() override;

    double value() const { return value_; }
    // Shows `value` (the owner's value, written back from the model); reports nothing.
    void setValue(double value);
    double lowerBound() const { return lower_; }
    double upperBound() const { return upper_; }
    void setRange(double lower, double upper);
    void setTrack(SliderTrack track);
    bool isEditing() const { return isEditing_; }
    // The accessibility adjustments: a hundredth of the range up or down, within the bounds.
    void increment();
    void decrement();

    // Writes the value chosen by the user (on every move of a drag, changed or not).
    std::function<void(double)> onValueChosen;
    // The editing bracket: true once when a drag begins, false once when it ends.
    std::function<void(bool)> onEditingChanged;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    double thumbDiameter() const;
    void dragTo(double x);
    void closeEditingBracket();

    double value_ = 0;
    double lower_ = 0;
    double upper_ = 1;
    std::vector<QColor> colors_;
    bool isEditing_ = false;
    bool dragging_ = false;
};

}  // namespace quessel
