#pragma once

// The desktop on which a program drives Quessel (the maker of the Help's pictures, the start-up
// tests): the offscreen platform with one screen of a common desktop's size, at a scale of 1.

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>

namespace quessel {

// Sets `environment` for the offscreen platform with one 1920 × 1080 screen (its own is
// 800 × 800, smaller than the main window's default size), described in a file it writes into
// `folder`, and leaves out the variables by which a desktop scales Qt's programs (a desktop at
// 200 % passes QT_SCALE_FACTOR=2 or QT_FONT_DPI=192 to every program it starts).
inline void useOffscreenDesktop(QProcessEnvironment& environment, const QDir& folder)
{
    const QString screens = folder.filePath("offscreen-screens.json");
    QFile file(screens);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1920, "height": 1080,)"
                   R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1.0}]})");
    environment.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + screens);
    for (const char* scaling : {"QT_SCALE_FACTOR", "QT_FONT_DPI", "QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING",
                                "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_USE_PHYSICAL_DPI", "QT_DPI_ADJUSTMENT_POLICY"})
        environment.remove(scaling);
}

}  // namespace quessel
