#pragma once

#include <functional>

#include <QLabel>

namespace quessel {

// A slider's name: light grey, dark on a light rounded highlight while the pointer is over it
// (enabled rows only); a double-click resets the slider.
class SliderName : public QLabel {
    Q_OBJECT

public:
    explicit SliderName(const QString& text, QWidget* parent = nullptr);

    bool isHovering() const { return hovering_; }
    std::function<void()> onDoubleClick;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHovering(bool hovering);

    bool hovering_ = false;
};

}  // namespace quessel
