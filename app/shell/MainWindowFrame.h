#pragma once

#include <optional>

#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>

#include "app/viewkit/ScreenFittedWindow.h"

class QWidget;

namespace quessel {

class AppSettings;

// The main window's frame across launches: the first launch opens it at its default size where
// the window manager places it; every later one where it was when the program last quit, unless
// that frame is (all but) off every screen, when the default size is taken again. Either way the
// window, its frame counted, is fitted into the available area of the screen it opens on
// (ScreenFittedWindow.h): a frame saved on a larger screen comes back inside a smaller one.

// The main window's content size at the first launch, on a screen with room for it.
inline constexpr QSize defaultMainWindowSize{1480, 900};

// The content size the first launch opens with on a screen whose available area is `area`,
// with the window manager's `frame` around it: the default size, made smaller so that the
// window with its frame fits the area, but never below the contents' `minimum`.
QSize defaultMainWindowSizeWithin(const QRect& area, const QMargins& frame, const QSize& minimum);

// Whether `frame` shows enough of itself on one of the screens' available areas to be reached
// and moved: at least 100 × 100 pixels of it on one screen.
bool frameIsOnAScreen(const QRect& frame, const QList<QRect>& availableAreas);

// The saved frame the main window is restored with, and the available area of the screen that
// shows the most of it, which the frame is fitted into.
struct RestoredMainWindowFrame {
    WindowOpening opening;  // as saved: the frame's top-left corner and the content's size
    QRect area;

    friend bool operator==(const RestoredMainWindowFrame&, const RestoredMainWindowFrame&) = default;
};

// The saved frame, when it is on a screen; else none (the default size, placed by the window
// manager).
std::optional<RestoredMainWindowFrame> restoredMainWindowFrame(const AppSettings& settings,
                                                               const QList<QRect>& availableAreas);

// Gives the window, not shown yet, its saved frame when it is on one of the screens now, else
// the default size; fitted into the screen's available area with the frame it will have.
void placeMainWindow(QWidget& window, const AppSettings& settings);

// Stores the window's frame (its normal frame while maximised or full screen) for the next launch.
void rememberMainWindowFrame(const QWidget& window, AppSettings& settings);

}  // namespace quessel
