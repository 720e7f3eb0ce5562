#pragma once

// The frame a window manager states for a window it has framed. Under X11, a window manager that
// follows the desktop's conventions (EWMH) puts the extents of the frame it draws around a window
// on that window (_NET_FRAME_EXTENTS) once the frame is made. Until then the frame Qt measures by
// walking the window's parents can be one still being made: a frame around the contents at their
// own place, its title bar not yet above them. A window placed by that frame keeps its contents
// where its frame should be, and its title bar lies above the screen.

#include <functional>
#include <optional>

#include <QAbstractNativeEventFilter>
#include <QMargins>
#include <QObject>

class QWidget;

namespace quessel {

// Whether the window manager states the frames it draws (on X11: it names _NET_FRAME_EXTENTS
// among what it supports). False on other platforms and where no window manager runs.
bool windowManagerStatesFrames();

// The frame the window manager has stated for `window`, which must have been shown; none before
// it has stated one.
std::optional<QMargins> statedFrameMargins(const QWidget& window);

// Calls `stated` each time the window manager states the frame of `window` (shown) anew, from
// the event loop, once Qt too has seen the statement; as long as the watch lives.
class FrameStatementWatch : public QObject, public QAbstractNativeEventFilter {
public:
    FrameStatementWatch(const QWidget& window, std::function<void()> stated, QObject* parent = nullptr);
    ~FrameStatementWatch() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    unsigned window_ = 0;  // the X11 window
    std::function<void()> stated_;
};

}  // namespace quessel
