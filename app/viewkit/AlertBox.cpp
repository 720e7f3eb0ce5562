/*
 * Sets up message boxes in the program's own font, with their texts kept out of rich text
 * detection. makeAlertBox() passes its second text through setPlainInformativeText(), the same
 * path later replacements take.
 */
#include "app/viewkit/AlertBox.h"

#include <QGuiApplication>
#include <QLabel>

#include "app/viewkit/ControlFonts.h"
#include "app/viewkit/Palette.h"
#include "app/viewkit/QuesselStyle.h"
#include "app/viewkit/ScreenFittedAlert.h"

namespace quessel {

QMessageBox* makeAlertBox(QWidget* window, QMessageBox::Icon icon, const QString& message,
                          const QString& informativeText)
{
    auto* box = new ScreenFittedAlert(window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Without a parent window there is nothing to be modal to, so the whole application is blocked
    // instead.
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    box->setIcon(icon);
    box->setTextFormat(Qt::PlainText);
    box->setText(message);
    if (!informativeText.isEmpty())
        setPlainInformativeText(*box, informativeText);
    box->setWindowTitle(QStringLiteral("Quessel"));
    useProgramFont(*box);
    return box;
}

void useProgramFont(QWidget& window)
{
    window.setFont(fontOfLogicalSize(QGuiApplication::font(), currentControlMetrics().labelFontSize, &window));
}

void setPlainInformativeText(QMessageBox& box, const QString& informativeText)
{
    box.setInformativeText(informativeText);
    // Qt creates this label when an informative text is set, so the lookup must follow that call.
    // It goes by Qt's internal object name; if none is found, the format stays unchanged.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    if (auto* fitted = qobject_cast<ScreenFittedAlert*>(&box))
        fitted->fitToScreen();  // a longer text may no longer fit the screen
}

void drawAsDestructive(QAbstractButton& button)
{
    setRestingForeground(button, Palette::systemRed);
}

}  // namespace quessel
