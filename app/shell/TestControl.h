#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace quessel {

// Test hook of the program, on only when QUESSEL_TEST_CONTROL is set: it writes "running" on
// the standard output once the event loop runs and a line for each event a test waits for
// ("alert <message>", "added-to-queue …", "queue <count>", "queue-pictures <settled> <count>",
// "previews <count> rendering|idle" as positives are rendered, "restored" once the saved
// workspace is in place, "screenshot <path>"), and on a
// line "quit" on the standard input, or when that input ends, it closes the alert that is up
// (one that refuses to close is answered with its default button, as Return would), else the
// main window. "trigger <name>" runs the main window's action of that object name (a menu item),
// "click <name>" clicks its push button of that object name (Pick Film Base is
// "pickFilmBaseButton"), "describe <name>" tells whether its widget of that name (else that of
// another of its windows) shows, with a button's text ("widget <name> shown|hidden <text>"), "popup <name>" opens the menu of its menu
// button of that name as the window "<name>-popup", "type <name> <text>" puts the text into its
// text field of that name (the film-base name field is "filmBaseNameField"), "return <name>"
// presses Return in it, and "grab <name> <path>" saves a PNG of the shown window of that object
// name. A command whose object is not there (yet) is answered "no-action", "no-button",
// "no-menu", "no-widget", "no-field" or "no-window" with the name. The start-up tests drive the
// real program this way.
class TestControl : public QObject {
    Q_OBJECT

public:
    static bool isRequested();

    explicit TestControl(QObject* parent = nullptr);

    // Writes one line when the control is on.
    static void say(const QString& line);
    void setMainWindow(QWidget* window) { mainWindow_ = window; }

private:
    void readInput();
    void obey(const QString& line);
    void quit();

    QPointer<QWidget> mainWindow_;
    QByteArray received_;
    bool ended_ = false;
};

// With QUESSEL_SCREENSHOT set to a file path, saves a PNG of `window` there once it has been
// shown and laid out, for a reviewer to look at (and says "screenshot <path>" to a test).
void saveScreenshotWhenShown(QWidget& window);
// Saves a PNG of `window` at `path` once its layout and paint had time to run.
void saveScreenshotLater(QWidget& window, const QString& path);

}  // namespace quessel
