#pragma once

#include <QObject>

class QApplication;
class QWidget;

namespace quessel {

// Keeps every dialog and sheet of the application, and every other window whose content is in a
// DialogContentArea (Settings), inside the available area of its screen (DialogPlacement.h):
// when one is shown and whenever its size changes, its sheet lists (SheetListArea) give way
// first where it is too tall for the area, then its content area scrolls what is still too tall
// or too wide, its buttons staying below it in view, then it is moved inside. A dialog moved by
// hand stays where it was put until its size changes.
class ScreenFittedDialogs : public QObject {
    Q_OBJECT

public:
    // Watches the windows of `application` from now on (the application owns the watcher; a
    // test that deletes it stops the watching).
    static ScreenFittedDialogs* installOn(QApplication& application);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ScreenFittedDialogs(QObject* parent);
    // Fits `window` into its screen now.
    static void fit(QWidget& window);
};

}  // namespace quessel
