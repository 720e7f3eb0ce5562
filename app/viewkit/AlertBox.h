#pragma once

#include <QMessageBox>
#include <QString>

namespace quessel {

// A modal alert over `window` (application-modal without one), deleted when closed, opened by
// the caller with open(). Both texts are shown as plain text: file and frame names never turn
// into markup.
QMessageBox* makeAlertBox(QWidget* window, QMessageBox::Icon icon, const QString& message,
                          const QString& informativeText);

// Replaces the informative text, again as plain text.
void setPlainInformativeText(QMessageBox& box, const QString& informativeText);

// Draws `button` as a choice that throws work away: its label in the system red while it is
// not lit, as desktop alerts draw their destructive buttons.
void drawAsDestructive(QAbstractButton& button);

}  // namespace quessel
