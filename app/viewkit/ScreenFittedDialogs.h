#pragma once

#include <QObject>

class QApplication;
class QWidget;

namespace quessel {

// Keeps every dialog and sheet of the application inside the available area of its screen
// (DialogPlacement.h): when one is shown and whenever its size changes, its sheet lists
// (SheetListArea) give way first where it is too tall for the area, then it is moved inside.
// Moving a dialog by hand afterwards is left alone.
class ScreenFittedDialogs : public QObject {
    Q_OBJECT

public:
    // Watches the windows of `application` from now on (the application owns the watcher).
    static ScreenFittedDialogs* installOn(QApplication& application);

    // Fits `window` into its screen now.
    static void fit(QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ScreenFittedDialogs(QObject* parent);
};

}  // namespace quessel
