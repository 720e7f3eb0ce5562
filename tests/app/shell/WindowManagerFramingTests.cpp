// The real program on an X display of its own (Xvfb) under a window manager that frames its
// windows late (helpers/LateFramingWindowManager.cpp): the main window, saved with its frame at
// the screen's top-left corner, comes back there with its title bar on the screen, whenever the
// window manager states the frame it made. Skipped where Xvfb is not installed.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "ShellTestBench.h"
#include "app/workspace/persistence/AppSettings.h"
#include "app/workspace/persistence/PreferencesStore.h"
#include "support/QuesselProcess.h"

namespace {

using quessel::test::QuesselProcess;
using quessel::test::throwawayEnvironment;

// How long the window manager and the program have, under load, to place a frame: it comes
// within a moment; the wait ends only a test that fails.
constexpr int placingDeadlineMs = 30'000;

// A running program, stopped at the end of the test.
struct Running {
    QProcess process;
    ~Running()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5'000);
        }
    }

    // The next line of its output, or nothing once it ended or the deadline passed.
    std::optional<QByteArray> nextLine(const QDeadlineTimer& deadline)
    {
        while (!process.canReadLine()) {
            if (deadline.hasExpired() || !process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
                return std::nullopt;
        }
        return process.readLine().trimmed();
    }
};

// A frame the window manager placed: "frame <window> <x> <y> <width> <height>".
struct PlacedFrame {
    QByteArray window;
    QRect rect;
};

std::optional<PlacedFrame> placedFrameIn(const QByteArray& line)
{
    const QList<QByteArray> words = line.split(' ');
    if (words.size() != 6 || words[0] != "frame")
        return std::nullopt;
    return PlacedFrame{words[1], QRect(words[2].toInt(), words[3].toInt(), words[4].toInt(), words[5].toInt())};
}

class WindowManagerFraming : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        if (xvfb.isEmpty())
            GTEST_SKIP() << "Xvfb is not installed";
        // Xvfb says the number of the display it took on its standard output.
        display.process.start(xvfb, {"-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"});
        const std::optional<QByteArray> number = display.nextLine(QDeadlineTimer(placingDeadlineMs));
        ASSERT_TRUE(number && !number->isEmpty()) << "Xvfb gave no display";
        displayName = ":" + QString::fromLatin1(*number);

        QProcessEnvironment onDisplay = QProcessEnvironment::systemEnvironment();
        onDisplay.insert("DISPLAY", displayName);
        windowManager.process.setProcessEnvironment(onDisplay);
        windowManager.process.start(LATE_FRAMING_WINDOW_MANAGER, {"--delay-ms", "500", "--extents", "1,1,20,5"});
        ASSERT_EQ(windowManager.nextLine(QDeadlineTimer(placingDeadlineMs)), QByteArray("ready"))
            << windowManager.process.readAllStandardError().toStdString();
    }

    // The throwaway home's environment on this display, the main window's frame saved as given
    // (by the program's own settings, as a quit saves it).
    QProcessEnvironment environmentWithSavedFrame(const QTemporaryDir& home, const quessel::WindowFrame& frame)
    {
        QProcessEnvironment environment = throwawayEnvironment(home);
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("DISPLAY", displayName);
        QDir(home.path()).mkpath(".config/Quessel");
        const std::filesystem::path file =
            QDir(home.path()).filePath(".config/Quessel/Preferences.json").toStdString();
        quessel::test::ShellTestBench bench;
        {
            quessel::PreferencesStore preferences(file);  // writes what waits as it ends
            quessel::AppSettings(preferences, bench.bookmarks, bench.workspace.runtime).setMainWindowFrame(frame);
        }
        quessel::PreferencesStore saved(file);
        EXPECT_EQ(quessel::AppSettings(saved, bench.bookmarks, bench.workspace.runtime).mainWindowFrame(), frame)
            << "the frame is saved for the program to read";
        return environment;
    }

    // The frames the window manager places until one has its top-left corner at `corner`; the
    // last placed.
    std::optional<PlacedFrame> framesUntilOneAt(const QPoint& corner)
    {
        std::optional<PlacedFrame> last;
        const QDeadlineTimer deadline(placingDeadlineMs);
        while (const std::optional<QByteArray> line = windowManager.nextLine(deadline)) {
            if (const std::optional<PlacedFrame> placed = placedFrameIn(*line)) {
                last = placed;
                if (placed->rect.topLeft() == corner)
                    break;
            }
        }
        return last;
    }

    Running display;
    QString displayName;
    Running windowManager;
};

// Quit on a smaller screen with its frame at the top-left corner, the main window opens on a
// 1920 × 1080 screen with its frame, title bar included, at that corner. The window manager puts
// the contents where the program first asks (the frame it will have is not known yet), frames
// them in place, and states the frame half a second later.
TEST_F(WindowManagerFraming, AMainWindowSavedAtTheCornerComesBackWithItsTitleBarOnTheScreen)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QuesselProcess quessel(QUESSEL_EXECUTABLE, environmentWithSavedFrame(home, {0, 0, 1358, 719}), {});
    ASSERT_EQ(quessel.waitForLine("running"), QByteArray("running")) << quessel.errors();

    const std::optional<PlacedFrame> frame = framesUntilOneAt(QPoint(0, 0));
    ASSERT_TRUE(frame) << "the window manager framed no window";
    EXPECT_EQ(frame->rect.topLeft(), QPoint(0, 0))
        << "the frame is at (" << frame->rect.x() << ", " << frame->rect.y() << "): its title bar "
        << (frame->rect.y() < 0 ? "above the screen" : "away from where it was");
    EXPECT_EQ(quessel.quit(), 0) << quessel.errors();
}

}  // namespace
