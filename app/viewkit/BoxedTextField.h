#pragma once

#include <QLineEdit>

namespace quessel {

// A single-line text field drawn as a value box with an outline (paintValueBoxFace): the panel
// background at 0.6 in a rounded rectangle of radius 6, outlined 1 wide in the button border,
// the typed text in the primary text colour and the prompt in it at half opacity, `padding`
// between the outline and the text.
class BoxedTextField : public QLineEdit {
    Q_OBJECT

public:
    explicit BoxedTextField(QWidget* parent = nullptr);

    // The room inside the outline: `horizontal` left and right of the text, `vertical` above and
    // below it, in logical pixels.
    void setPadding(int horizontal, int vertical);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace quessel
