#pragma once

#include <functional>

#include <QString>
#include <QWidget>

#include "app/viewkit/DoubleBinding.h"

class QGraphicsOpacityEffect;
class QLabel;

namespace quessel {

class ColorGradeWheelDisc;

// The circular hue-and-strength control of colour grading: the title above, the disc (see
// ColorGradeWheelDisc) and the strength in whole percent below, dimmer while it is 0. It holds
// no value of its own: what it shows always comes from the two bindings. Disabled, the whole
// stack is drawn at opacity 0.7 and takes no input.
class ColorGradeWheel : public QWidget {
    Q_OBJECT

public:
    // `diameter` in points, already scaled by the caller. `write`, when given, takes the hue
    // and the amount of a drag move in one call instead of the two bindings.
    ColorGradeWheel(QString title, DoubleBinding hue, DoubleBinding amount, double diameter,
                    std::function<void(bool)> onEditingChanged = {}, std::function<void(double, double)> write = {},
                    QWidget* parent = nullptr);

    const QString& title() const;
    double diameter() const;
    void setDiameter(double diameter);
    // The size the wheel asks for with its disc at `diameter`.
    QSize sizeAt(double diameter) const;
    // Reads the bindings again; repaints the disc and the readout only when they changed.
    void refresh();

    ColorGradeWheelDisc& disc() const { return *disc_; }
    QLabel& titleLabel() const { return *title_; }
    QLabel& readout() const { return *readout_; }
    // The opacity the stack is drawn at: 0.7 while disabled, else 1.
    double drawnOpacity() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void showReadout();
    void followEnabled();

    QLabel* title_;
    ColorGradeWheelDisc* disc_;
    QLabel* readout_;
    QGraphicsOpacityEffect* fade_;
};

}  // namespace quessel
