#pragma once

#include <QMessageBox>
#include <QString>

namespace quessel {

// A modal alert over `window` (application-modal without one), deleted when closed, opened by
// the caller with open(). Both texts are shown as plain text: file and frame names never turn
// into markup. It fits the screen it opens on (ScreenFittedAlert): texts longer than the room
// scroll inside it, its buttons in view.
QMessageBox* makeAlertBox(QWidget* window, QMessageBox::Icon icon, const QString& message,
                          const QString& informativeText);

// Gives a window of its own (an alert, a dialog, a panel) the program's text size: its texts,
// fields and buttons in the font the main window's controls have (13·s), which a window does not
// take from the main window by itself.
void useProgramFont(QWidget& window);

// Replaces the informative text, again as plain text, and fits the alert to its screen again.
void setPlainInformativeText(QMessageBox& box, const QString& informativeText);

// Draws `button` as a choice that throws work away: its label in the system red while it is
// not lit, as desktop alerts draw their destructive buttons.
void drawAsDestructive(QAbstractButton& button);

}  // namespace quessel
