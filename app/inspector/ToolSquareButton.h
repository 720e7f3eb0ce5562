#pragma once

#include <QAbstractButton>
#include <QString>

#include "app/inspector/ToolSquareLook.h"

namespace quessel {

// A large square button of the tool row: the tool's symbol on a rounded face of a fixed
// 50.6-point side (independent of the text size), coloured by toolSquareLook from whether its
// tool is selected, whether it is enabled, the pointer's hover and press, and the accent rim.
class ToolSquareButton : public QAbstractButton {
    Q_OBJECT

public:
    ToolSquareButton(QString iconPath, bool accentRim = false, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    bool isHovering() const { return hovering_; }
    // The state the face is drawn in now.
    ToolSquareState faceState() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    QString iconPath_;
    bool accentRim_;
    bool selected_ = false;
    bool hovering_ = false;
};

// Paints a tool square's face into `area`: fill, rim and the tinted symbol at its glyph size.
void paintToolSquareFace(QPainter& painter, const QRectF& area, const ToolSquareLook& look, const QString& iconPath,
                         double devicePixelRatio);

}  // namespace quessel
