#pragma once

#include <functional>

#include <QLineEdit>

namespace quessel {

// The small editable number of a slider row. It keeps the keys a text field needs (Ctrl+A,
// copy, cut, paste, deletion, the arrows) and declines every other Ctrl shortcut to the
// application, so Undo runs the application's Undo. It takes Escape only while a typed value
// is pending, so the canvas's Escape still works otherwise. What the keys and focus mean is
// the row's (SliderRow).
class SliderValueBox : public QLineEdit {
    Q_OBJECT

public:
    explicit SliderValueBox(QWidget* parent = nullptr);

    std::function<bool()> hasPendingEdit;
    // Escape with a pending value.
    std::function<void()> onEscape;
    // Focus lost for any reason but a popup opening over the field (its context menu).
    std::function<void()> onFocusLost;

    // Whether a key with Ctrl stays in the field instead of going to the application.
    static bool keepsShortcut(int key);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace quessel
