#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QString>

#include "app/viewkit/Palette.h"

namespace quessel {

// A bare symbol button: the symbol tinted in its resting colour, in the primary text colour
// while the pointer is over it (only while enabled), faded while disabled.
class HoverIconButton : public QAbstractButton {
    Q_OBJECT

public:
    HoverIconButton(QString iconPath, SRGBColor restingColour, double side, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    bool isHovering() const { return hovering_; }
    const QString& iconPath() const { return iconPath_; }
    void setIconPath(const QString& iconPath);
    SRGBColor restingColour() const { return restingColour_; }
    void setRestingColour(SRGBColor colour);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString iconPath_;
    SRGBColor restingColour_;
    double side_;
    bool hovering_ = false;
    // The tinted symbol last drawn, kept while its path, colour and pixel ratio stay.
    QImage symbol_;
    QString symbolPath_;
    SRGBColor symbolColour_;
    double symbolRatio_ = 0;
};

}  // namespace quessel
