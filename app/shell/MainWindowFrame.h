#pragma once

#include <optional>

#include <QList>
#include <QRect>
#include <QSize>

class QWidget;

namespace quessel {

class AppSettings;

// The main window's frame across launches: the first launch opens it at its default size where
// the window manager places it; every later one where it was when the program last quit, unless
// that frame is (all but) off every screen, when the default size is taken again.

// The main window's content size at the first launch, on a screen with room for it.
inline constexpr QSize defaultMainWindowSize{1480, 900};

// The content size the first launch opens with on a screen whose available area is `area`: the
// default size, no larger than the area, so that a small screen shows the whole window.
QSize defaultMainWindowSizeWithin(const QRect& area);

// Whether `frame` shows enough of itself on one of the screens' available areas to be reached
// and moved: at least 100 × 100 pixels of it on one screen.
bool frameIsOnAScreen(const QRect& frame, const QList<QRect>& availableAreas);

// The frame the main window opens with (the window manager frame's top-left corner and the
// content's size): the saved one when it is on a screen, else none (the default size, placed by
// the window manager).
std::optional<QRect> restoredMainWindowFrame(const AppSettings& settings, const QList<QRect>& availableAreas);

// Gives the window, not yet shown, its saved frame when it is on one of the screens now, else
// the default size within its screen's available area.
void placeMainWindow(QWidget& window, const AppSettings& settings);

// Stores the window's frame (its normal frame while maximised or full screen) for the next launch.
void rememberMainWindowFrame(const QWidget& window, AppSettings& settings);

}  // namespace quessel
