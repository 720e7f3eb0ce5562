// The main() of the view tests: a QApplication on the offscreen platform (no display needed),
// styled as the program is. Defined here, it takes the place of the support library's
// QCoreApplication main(). The platform has two screens (SmallScreen.h): its usual 800 × 800
// one, first, where windows open, and a 1280 × 720 one far from it, so that a window placed
// just off the first screen is off every screen still.
#include <QApplication>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include "app/viewkit/QuesselStyle.h"
#include "shell/SmallScreen.h"

namespace {

// The offscreen platform's screens, as its configuration file names them.
QByteArray offscreenScreens()
{
    const QByteArray small = quessel::test::smallScreenName;
    return R"({"screens": [)"
           R"({"name": "", "x": 0, "y": 0, "width": 800, "height": 800, "logicalDpi": 96, "logicalBaseDpi": 96,)"
           R"( "dpr": 1.0},)"
           R"({"name": ")" + small + R"(", "x": 5000, "y": 5000, "width": 1280, "height": 720, "logicalDpi": 96,)"
           R"( "logicalBaseDpi": 96, "dpr": 1.0}]})";
}

}  // namespace

int main(int argc, char* argv[])
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (as CTest's discovery does, in the environment of the shell that runs
    // ctest) needs no platform: one that cannot start (Wayland's, without a compositor) would
    // end the program before it listed a name.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    // A platform named otherwise (a display for a look by eye) is left as it is.
    QTemporaryFile screens;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if ((platform.isEmpty() || platform == "offscreen") && screens.open()) {
        screens.write(offscreenScreens());
        screens.flush();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toLocal8Bit());
    }
    QApplication application(argc, argv);
    quessel::QuesselStyle::installOn(application);
    return RUN_ALL_TESTS();
}
