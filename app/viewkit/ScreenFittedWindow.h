#pragma once

// Where a resizable window (the main window, Help, the legal documents) opens: inside the
// available area of the screen it opens on, the window manager's frame counted, as the desktop
// fits a window it restores. Moved in first, then made smaller, never below the window's
// minimum; one whose minimum is larger than the area keeps its title bar on the area's top edge.

#include <optional>

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace quessel {

// How a window not shown yet is asked to open: the size of its contents, and the top-left
// corner of its frame (as move() takes it), or none where the window manager is to place it.
struct WindowOpening {
    QSize size;
    std::optional<QPoint> framePlace;

    friend bool operator==(const WindowOpening&, const WindowOpening&) = default;
};

// The frame (the window manager's `frame` around the contents included) that `opening` gets in
// `area`: moved the least distance into it, then made no larger than it, nor smaller than the
// contents' `minimum`. Without a frame place it is reckoned from the area's top-left corner,
// where only its size counts.
QRect openingFrameWithin(const WindowOpening& opening, const QSize& minimum, const QMargins& frame, const QRect& area);

// The opening of a window of contents `size` centred in `area` with the window manager's `frame`.
WindowOpening centredOpening(const QSize& size, const QMargins& frame, const QRect& area);

// The least size of `window`'s contents: the minimum it was given, or what its layout needs.
QSize leastContentSize(const QWidget& window);

// Gives `window`, not shown yet, `opening` fitted into `area` with the frame it will likely
// have (likelyFrameMargins). Once the window manager has framed it, the opening is fitted again
// with that very frame into the available area of the screen it opened on, so that a frame
// larger or smaller than reckoned comes out as the desktop draws it; a window resized before
// that keeps its size.
void openWithin(QWidget& window, const WindowOpening& opening, const QRect& area);

// The same, at its size, its frame centred in the available area of the screen it opens on (the
// primary screen when it has none yet); centred again with the frame it gets.
void openCentredOnItsScreen(QWidget& window);

}  // namespace quessel
