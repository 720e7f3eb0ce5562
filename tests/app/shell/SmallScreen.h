#pragma once

// The smallest screen the program is made for, 1280 × 720, apart from the offscreen platform's
// usual 800 × 800 one in the view tests (WidgetTestMain.cpp): a window placed on it fits itself
// into its available area.
//
//   test::showOnSmallScreen(sheet);
//   EXPECT_TRUE(sheet.screen()->availableGeometry().contains(sheet.frameGeometry()));

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <string>

#include "app/viewkit/WindowFrameOnScreen.h"

namespace quessel::test {

inline constexpr char smallScreenName[] = "1280x720";

// The small screen; null where the platform has none (a display of its own).
inline QScreen* smallScreen()
{
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->name() == QLatin1String(smallScreenName))
            return screen;
    return nullptr;
}

// Shows `window` on `screen`, its top-left corner `offset` into it.
inline void showOnScreen(QWidget& window, QScreen* screen, QPoint offset = QPoint(40, 40))
{
    window.setScreen(screen);
    if (screen)
        window.move(screen->geometry().topLeft() + offset);
    window.show();
}

inline void showOnSmallScreen(QWidget& window, QPoint offset = QPoint(40, 40))
{
    showOnScreen(window, smallScreen(), offset);
}

// Where `window` is with its frame: its own once the window manager has framed it, else the
// one it was placed with (at its place, the frame's top-left corner as move() took it). Just
// shown on a display of its own, a window is not framed yet.
inline QRect reckonedFrame(const QWidget& window)
{
    return {window.pos(), window.size().grownBy(likelyFrameMargins(window))};
}

// Whether `area` has room for contents of `size` with the frame `window` was placed with.
inline bool roomFor(const QSize& size, const QWidget& window, const QRect& area)
{
    const QSize framed = size.grownBy(likelyFrameMargins(window));
    return framed.width() <= area.width() && framed.height() <= area.height();
}

// A 720-high screen as a window may find it: bare, under a top panel, above a bottom one.
inline const QRect shortScreenAreas[] = {QRect(0, 0, 1280, 720), QRect(0, 27, 1280, 693), QRect(0, 0, 1280, 680)};
// The frames a window manager may put around a window: none known yet, thin, a tall title bar.
inline const QMargins likelyWindowFrames[] = {frameAllowance, QMargins(1, 21, 1, 1), QMargins(0, 37, 0, 0)};

// The case a short-screen assertion reports: the area and the frame's title bar.
inline std::string shortScreenCase(const QRect& area, const QMargins& frame)
{
    return QStringLiteral("area %1 high from %2, title bar %3")
        .arg(area.height())
        .arg(area.top())
        .arg(frame.top())
        .toStdString();
}

}  // namespace quessel::test
