#pragma once

#include <deque>
#include <functional>

#include <QImage>
#include <QPointF>
#include <QString>
#include <QWidget>

#include "app/viewkit/DoubleBinding.h"

namespace quessel {

// The hue ring of a colour grade wheel with its grey centre and outline, drawn once per
// diameter and pixel ratio and kept for each: wheels of one size share it, a wheel shown at
// another size and back draws nothing again, and a drag only draws the marker over it. The
// sizes are few (three diameters per text size and screen, more while a narrow column is
// resized and the wheels give way): the layer keeps the latest `keptSizes` of them.
class ColorGradeRingLayer {
public:
    static constexpr std::size_t keptSizes = 16;

    // Drawn from at once: a later call may let an older size go.
    const QImage& image(double diameter, double pixelRatio);
    std::size_t keptCount() const { return kept_.size(); }
    // The layer every wheel of the process draws from.
    static ColorGradeRingLayer& shared();

private:
    struct Kept {
        double diameter;
        double pixelRatio;
        QImage image;
    };
    std::deque<Kept> kept_;  // oldest first; a reference to a kept one stays valid as others come and go
};

// The marker of a colour grade wheel (its shadow, dark fill and white ring) drawn once per
// size and pixel ratio and kept: a move only places it.
class ColorGradeMarkerLayer {
public:
    // The marker of `markerDiameter` centred in a square of that size plus `margin` on every side.
    const QImage& image(double markerDiameter, double margin, double pixelRatio);

private:
    double markerDiameter_ = 0;
    double pixelRatio_ = 0;
    QImage image_;
};

// The disc of a colour grade wheel: the hue ring fading to grey at the centre and a marker at
// the bound hue and strength. A new value repaints only where the marker was and is. A press inside the circle starts a drag that writes the value
// under the pointer on every move (through `write` when there is one, else the hue binding and
// then the amount binding) inside one editing bracket, which closes exactly once: at the
// release, when the disc is hidden or disabled mid-drag, or when it is destroyed. A
// double-click sets the amount to 0 alone, after its second press has written like any
// other. Disabled, it takes no input. Its accessible name and value are the wheel's title and
// "H degrees, A percent".
class ColorGradeWheelDisc : public QWidget {
    Q_OBJECT

public:
    ColorGradeWheelDisc(QString title, DoubleBinding hue, DoubleBinding amount, double diameter,
                        std::function<void(bool)> onEditingChanged, std::function<void(double, double)> write,
                        QWidget* parent = nullptr);
    ~ColorGradeWheelDisc() override;

    const QString& title() const { return title_; }
    // The side in pixels of a disc of `diameter` points.
    static int sideFor(double diameter);
    double diameter() const { return diameter_; }
    void setDiameter(double diameter);
    // The values shown, as last read from the bindings.
    double hue() const { return hue_; }
    double amount() const { return amount_; }
    bool isEditing() const { return isEditing_; }
    QString accessibleValue() const;
    // Reads the bindings again and repaints when they changed; true when they did.
    bool refresh();

    // Told after the shown values changed (the wheel updates its readout).
    std::function<void()> onValuesChanged;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Where the marker of (hue, amount) paints, its stroke and shadow included.
    QRectF markerArea(double hue, double amount) const;
    bool acceptsPressAt(QPointF position) const;
    void beginDrag(QPointF position);
    void dragTo(QPointF position);
    void endDrag();
    void closeEditingBracket();
    void resetAmount();

    QString title_;
    DoubleBinding hueBinding_;
    DoubleBinding amountBinding_;
    double diameter_;
    std::function<void(bool)> onEditingChanged_;
    std::function<void(double, double)> write_;
    double hue_ = 0;
    double amount_ = 0;
    bool isEditing_ = false;
    bool dragging_ = false;
    // The second press of a double-click, still a tap while it has not moved away.
    bool doubleClickPending_ = false;
    QPointF doubleClickAt_;
    ColorGradeMarkerLayer marker_;
};

}  // namespace quessel
