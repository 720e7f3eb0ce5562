#pragma once

#include <QMessageBox>

namespace quessel {

class AlertTextArea;

// An alert that fits the screen it opens on. One whose texts would make it taller than the
// screen's available area shows them in a scrolling area, as tall as the room leaves (the
// rule of DialogPlacement.h), with its buttons below it in view; Return and Escape answer it as
// before. An alert that fits keeps the message box's own layout, untouched.
class ScreenFittedAlert : public QMessageBox {
    Q_OBJECT

public:
    explicit ScreenFittedAlert(QWidget* parent);

    // Fits it to its screen again after its texts changed while it is shown, and keeps it
    // inside the screen.
    void fitToScreen();
    // The scrolling area its texts are in, when they needed one; null otherwise.
    AlertTextArea* textArea() const { return textArea_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Gives the texts the height the screen leaves them; whether the alert had to give way.
    bool fitIntoScreen();
    bool textsInArea() const;
    void moveTextsIntoArea();
    // Once the message box laid itself out anew (a new informative text) and took its texts
    // back into its own layout.
    void dropTextArea();
    // Lays it out again now, as the message box sizes itself.
    void relayOut();
    // Where it is on the screen with the window manager's frame (the title bar): its own
    // frame once it has one, else one like its window's.
    QRect frameOnScreen() const;

    AlertTextArea* textArea_ = nullptr;
    bool fitting_ = false;
};

}  // namespace quessel
