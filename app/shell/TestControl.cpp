#include "app/shell/TestControl.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace quessel {

namespace {

// Long enough for the first layout and paint of a shown window on a loaded machine.
constexpr int screenshotDelayMs = 300;

// Closes the modal window that is up. An alert without a button that closing chooses refuses
// to close: it is answered with its default button, as Return would.
void closeOrAnswer(QWidget& modal)
{
    if (modal.close())
        return;
    if (auto* alert = qobject_cast<QMessageBox*>(&modal))
        if (QPushButton* button = alert->defaultButton())
            button->click();
}

}  // namespace

bool TestControl::isRequested()
{
    return qEnvironmentVariableIsSet("QUESSEL_TEST_CONTROL");
}

TestControl::TestControl(QObject* parent)
    : QObject(parent)
{
    if (!isRequested())
        return;
    QTimer::singleShot(0, this, [] { say(QStringLiteral("running")); });
    auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(input, &QSocketNotifier::activated, this, [this, input] {
        readInput();
        if (ended_)
            input->setEnabled(false);
    });
}

void TestControl::say(const QString& line)
{
    if (!isRequested())
        return;
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void TestControl::readInput()
{
    char buffer[256];
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (count > 0)
        received_.append(buffer, static_cast<qsizetype>(count));
    ended_ = count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR);
    for (qsizetype end = received_.indexOf('\n'); end >= 0; end = received_.indexOf('\n')) {
        const QString line = QString::fromUtf8(received_.left(end));
        received_.remove(0, end + 1);
        if (line == u"quit")
            quit();
        else
            obey(line);
    }
    if (ended_)
        quit();
}

void TestControl::obey(const QString& line)
{
    const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
    if (words.size() == 2 && words[0] == u"trigger") {
        // A menu item of the main window, by its object name.
        auto* action = mainWindow_ ? mainWindow_->findChild<QAction*>(words[1]) : nullptr;
        if (!action) {
            say(QStringLiteral("no-action ") + words[1]);
            return;
        }
        action->trigger();
        say(QStringLiteral("triggered ") + words[1]);
    } else if (words.size() == 2 && words[0] == u"click") {
        // A push button of the main window, by its object name (it need not be scrolled into view).
        auto* button = mainWindow_ ? mainWindow_->findChild<QAbstractButton*>(words[1]) : nullptr;
        if (!button) {
            say(QStringLiteral("no-button ") + words[1]);
            return;
        }
        button->click();
        say(QStringLiteral("clicked ") + words[1]);
    } else if (words.size() == 2 && words[0] == u"popup") {
        // The menu of a menu button of the main window, opened below it without waiting for it
        // to close; the open menu is the window "<name>-popup" for grab.
        auto* button = mainWindow_ ? mainWindow_->findChild<QToolButton*>(words[1]) : nullptr;
        if (!button || !button->menu()) {
            say(QStringLiteral("no-menu ") + words[1]);
            return;
        }
        button->menu()->setObjectName(words[1] + QStringLiteral("-popup"));
        button->menu()->popup(button->mapToGlobal(QPoint(0, button->height())));
        say(QStringLiteral("popped ") + words[1]);
    } else if (words.size() == 2 && words[0] == u"describe") {
        // A widget of the main window, else of another window of the program (the Help window),
        // by its object name: whether it shows, and a button's text.
        QWidget* widget = mainWindow_ ? mainWindow_->findChild<QWidget*>(words[1]) : nullptr;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (!widget && window != mainWindow_)
                widget = window->findChild<QWidget*>(words[1]);
        if (!widget) {
            say(QStringLiteral("no-widget ") + words[1]);
            return;
        }
        auto* button = qobject_cast<QAbstractButton*>(widget);
        say(QStringLiteral("widget %1 %2 %3")
                .arg(words[1], widget->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"),
                     button ? button->text() : QString()));
    } else if (words.size() >= 2 && words[0] == u"type") {
        // A text field of the main window, by its object name: its text becomes the rest of the
        // line, as if typed (an empty rest empties it).
        auto* field = mainWindow_ ? mainWindow_->findChild<QLineEdit*>(words[1]) : nullptr;
        if (!field) {
            say(QStringLiteral("no-field ") + words[1]);
            return;
        }
        field->setFocus();
        field->setText(line.section(u' ', 2));
        say(QStringLiteral("typed ") + words[1]);
    } else if (words.size() == 2 && words[0] == u"return") {
        // Return pressed in a text field of the main window, by its object name.
        auto* field = mainWindow_ ? mainWindow_->findChild<QLineEdit*>(words[1]) : nullptr;
        if (!field) {
            say(QStringLiteral("no-field ") + words[1]);
            return;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(field, &press);
        say(QStringLiteral("returned ") + words[1]);
    } else if (words.size() >= 3 && words[0] == u"grab") {
        // A picture of a window of the program, by its object name.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() == words[1] && window->isVisible()) {
                saveScreenshotLater(*window, line.section(u' ', 2));
                return;
            }
        }
        say(QStringLiteral("no-window ") + words[1]);
    }
}

void TestControl::quit()
{
    if (QWidget* modal = QApplication::activeModalWidget()) {
        closeOrAnswer(*modal);
        return;
    }
    if (mainWindow_)
        mainWindow_->close();
    else
        QApplication::quit();
}

void saveScreenshotWhenShown(QWidget& window)
{
    const QString path = qEnvironmentVariable("QUESSEL_SCREENSHOT");
    if (path.isEmpty())
        return;
    saveScreenshotLater(window, path);
}

void saveScreenshotLater(QWidget& window, const QString& path)
{
    QTimer::singleShot(screenshotDelayMs, &window, [&window, path] {
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (window.grab().save(path, "PNG"))
            TestControl::say(QStringLiteral("screenshot ") + path);
        else
            TestControl::say(QStringLiteral("screenshot failed ") + path);
    });
}

}  // namespace quessel
