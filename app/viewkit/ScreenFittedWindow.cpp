#include "app/viewkit/ScreenFittedWindow.h"

#include <functional>
#include <optional>
#include <utility>

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "app/viewkit/DialogPlacement.h"
#include "app/viewkit/WindowFrameOnScreen.h"
#include "app/viewkit/WindowManagerFrame.h"

namespace quessel {

namespace {

// How a window asks to open with a given frame of the window manager's in a given area.
using OpeningWithin = std::function<WindowOpening(const QMargins& frame, const QRect& area)>;

// Fits its window's opening again once the window manager has framed the window: placed before
// that, the window could only count the frame it was likely to get. A window resized since it
// was shown (by the user, or by its program) keeps the size it was given. Ends itself then.
//
// Where the window manager states the frames it draws, the window is framed when it has stated
// the window's frame, and that frame counts, whenever it comes: the frame Qt measures before that
// can be one still being made. Elsewhere the window is framed once Qt measures a frame around it.
class FitOnceFramed : public QObject {
public:
    FitOnceFramed(QWidget& window, OpeningWithin opening)
        : QObject(&window)
        , window_(window)
        , opening_(std::move(opening))
        , waitsForStatement_(windowManagerStatesFrames())
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &window_)
            return QObject::eventFilter(watched, event);
        // Its size as shown: showing it may have made it larger, to its layout's minimum.
        if (event->type() == QEvent::Show && !shownSize_) {
            shownSize_ = window_.size();
            if (waitsForStatement_)
                watchForStatement();
        }
        if (!waitsForStatement_ && framingEvent(event->type()) && window_.isVisible() && framed(window_))
            end(frameMarginsOf(window_));
        return QObject::eventFilter(watched, event);
    }

private:
    // Whether Qt measures a frame around `window`. Measured while the window manager is still
    // making its frame, the window's margins can come out negative at a side.
    static bool framed(const QWidget& window)
    {
        const QMargins frame = frameMarginsOf(window);
        return !frame.isNull() && frame.left() >= 0 && frame.top() >= 0 && frame.right() >= 0 && frame.bottom() >= 0;
    }

    // The events by which a window learns that it has been framed.
    static bool framingEvent(QEvent::Type type)
    {
        return type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize ||
               type == QEvent::WindowActivate || type == QEvent::Paint;
    }

    // Waits for the window manager's statement of the frame; one already made counts at once.
    void watchForStatement()
    {
        new FrameStatementWatch(window_, [this] { takeStatement(); }, this);
        if (statedFrameMargins(window_))
            QMetaObject::invokeMethod(this, [this] { takeStatement(); }, Qt::QueuedConnection);
    }

    void takeStatement()
    {
        if (const std::optional<QMargins> frame = statedFrameMargins(window_); frame && window_.isVisible())
            end(*frame);
    }

    // At once, before anyone can move or resize it: the first frame the user sees is the fitted
    // one.
    void end(const QMargins& frame)
    {
        if (ended_)
            return;
        ended_ = true;
        window_.removeEventFilter(this);
        fit(frame);
        deleteLater();
    }

    void fit(const QMargins& frame)
    {
        const QScreen* screen = window_.screen();
        if (!screen || !window_.isVisible() || window_.size() != shownSize_ ||
            (window_.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
            return;
        const QRect area = screen->availableGeometry();
        WindowOpening opening = opening_(frame, area);
        // A window the window manager placed stays where it put it.
        opening.framePlace = opening.framePlace.value_or(window_.geometry().topLeft() - QPoint(frame.left(), frame.top()));
        const QRect placed = openingFrameWithin(opening, leastContentSize(window_), frame, area);
        const QRect contents = placed.marginsRemoved(frame);
        if (contents != window_.geometry())
            window_.setGeometry(contents);
    }

    QWidget& window_;
    const OpeningWithin opening_;
    const bool waitsForStatement_;
    std::optional<QSize> shownSize_;
    bool ended_ = false;
};

// Gives `window`, not shown yet, its opening fitted into `area` with the frame it will likely
// have, and again once it is framed.
void open(QWidget& window, const OpeningWithin& openingWithin, const QRect& area)
{
    const QMargins frame = likelyFrameMargins(window);
    const WindowOpening opening = openingWithin(frame, area);
    const QRect placed = openingFrameWithin(opening, leastContentSize(window), frame, area);
    if (opening.framePlace)
        window.move(placed.topLeft());
    window.resize(placed.size().shrunkBy(frame));
    new FitOnceFramed(window, openingWithin);
}

}  // namespace

QRect openingFrameWithin(const WindowOpening& opening, const QSize& minimum, const QMargins& frame, const QRect& area)
{
    DialogExtent window;
    window.frame = QRect(opening.framePlace.value_or(area.topLeft()), opening.size.grownBy(frame));
    if (area.isEmpty())
        return window.frame;  // no screen known: as asked
    const QSize leastFrame = minimum.grownBy(frame);
    window.minimumHeight = leastFrame.height();
    window.minimumWidth = leastFrame.width();
    return placeDialog(window, area).frame;
}

WindowOpening centredOpening(const QSize& size, const QMargins& frame, const QRect& area)
{
    const QSize framed = size.grownBy(frame);
    return {size, area.topLeft() + QPoint((area.width() - framed.width()) / 2, (area.height() - framed.height()) / 2)};
}

QSize leastContentSize(const QWidget& window)
{
    return window.minimumSize().expandedTo(window.minimumSizeHint());
}

void openWithin(QWidget& window, const WindowOpening& opening, const QRect& area)
{
    open(window, [opening](const QMargins&, const QRect&) { return opening; }, area);
}

void openCentredOnItsScreen(QWidget& window)
{
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    open(
        window,
        [size = window.size()](const QMargins& frame, const QRect& area) { return centredOpening(size, frame, area); },
        screen->availableGeometry());
}

}  // namespace quessel
