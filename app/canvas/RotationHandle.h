#pragma once

#include <QAbstractButton>

namespace quessel {

// A round rotate button over the image: the symbol (one of the project's SVG icons) on a dark
// circle with a thin outline, brighter while hovered, dimmed to 70 % while disabled.
class RotationHandle : public QAbstractButton {
    Q_OBJECT

public:
    RotationHandle(QString iconPath, QWidget* parent = nullptr);

    void setTextScale(double scale);
    bool isHighlighted() const { return hovering_ && isEnabled(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString iconPath_;
    double textScale_ = 1.15;
    bool hovering_ = false;
};

}  // namespace quessel
