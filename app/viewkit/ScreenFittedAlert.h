#pragma once

#include <QMessageBox>

namespace quessel {

class AlertTextArea;

// An alert that fits the screen it opens on and shows its texts whole. The message box lays
// itself out first; one that would be taller or wider than the screen's available area, or
// whose texts it would cut at its right edge (a line it lays out wider than the alert, a word
// wider than its line), shows them in an area of its own (AlertTextArea): as wide as the alert
// leaves them, no wider than the screen does, their lines wrapping there and a long word
// breaking inside itself; as tall as the room leaves (the rule of DialogPlacement.h), scrolling
// when they are taller, with its buttons below in view. Return and Escape answer it as before.
// An alert that fits and shows its texts whole keeps the message box's own layout, untouched.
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
    // Gives the texts the room the screen leaves them; whether the alert had to give way.
    bool fitIntoScreen();
    // Whether it is at least the size the message box fixed for it. Just after it is shown, the
    // window system may still report the size its window was made with (100 × 30): its texts
    // would all seem cut short at that size, and are measured again once the real size arrives.
    bool atItsOwnSize() const;
    // Whether the message box's own layout shows it inside `screenArea`, its texts whole.
    bool showsWholeAsLaidOut(const QRect& screenArea) const;
    // How wide the texts can be: as the alert has them, no wider than `screenArea` leaves.
    int textRoom(const QRect& screenArea) const;
    bool textsInArea() const;
    void moveTextsIntoArea(int width);
    // Once the message box laid itself out anew (a new informative text) and took its texts
    // back into its own layout.
    void dropTextArea();
    // Lays it out again now, as the message box sizes itself.
    void relayOut();

    AlertTextArea* textArea_ = nullptr;
    bool fitting_ = false;
};

}  // namespace quessel
