#include "app/shell/MainWindowFrame.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "app/workspace/persistence/AppSettings.h"

namespace quessel {

namespace {

// How much of a frame must lie on one screen, across and down, for the user to reach it.
constexpr int leastShownSide = 100;

QList<QRect> availableScreenAreas()
{
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.push_back(screen->availableGeometry());
    return areas;
}

}  // namespace

QSize defaultMainWindowSizeWithin(const QRect& area, const QMargins& frame, const QSize& minimum)
{
    return openingFrameWithin({defaultMainWindowSize, std::nullopt}, minimum, frame, area).size().shrunkBy(frame);
}

bool frameIsOnAScreen(const QRect& frame, const QList<QRect>& availableAreas)
{
    const int leastWidth = std::min(leastShownSide, frame.width());
    const int leastHeight = std::min(leastShownSide, frame.height());
    return std::any_of(availableAreas.begin(), availableAreas.end(), [&](const QRect& area) {
        const QRect shown = frame.intersected(area);
        return !shown.isEmpty() && shown.width() >= leastWidth && shown.height() >= leastHeight;
    });
}

std::optional<RestoredMainWindowFrame> restoredMainWindowFrame(const AppSettings& settings,
                                                               const QList<QRect>& availableAreas)
{
    const std::optional<WindowFrame>& saved = settings.mainWindowFrame();
    if (!saved)
        return std::nullopt;
    const QRect frame(saved->x, saved->y, saved->width, saved->height);
    if (!frameIsOnAScreen(frame, availableAreas))
        return std::nullopt;
    const auto shownArea = [&frame](const QRect& area) {
        const QRect shown = frame.intersected(area);
        return qint64(shown.width()) * shown.height();
    };
    const QRect area = *std::max_element(availableAreas.begin(), availableAreas.end(),
                                         [&](const QRect& a, const QRect& b) { return shownArea(a) < shownArea(b); });
    return RestoredMainWindowFrame{{frame.size(), frame.topLeft()}, area};
}

// The place is given as move() takes it, the top-left corner of the window manager's frame, so
// that the window comes back where it was under any window manager.
void placeMainWindow(QWidget& window, const AppSettings& settings)
{
    if (const std::optional<RestoredMainWindowFrame> restored =
            restoredMainWindowFrame(settings, availableScreenAreas())) {
        openWithin(window, restored->opening, restored->area);
        return;
    }
    const QScreen* screen = window.screen();
    openWithin(window, {defaultMainWindowSize, std::nullopt}, screen ? screen->availableGeometry() : QRect());
}

void rememberMainWindowFrame(const QWidget& window, AppSettings& settings)
{
    const QRect content = window.normalGeometry();
    if (!content.isValid())
        return;  // never laid out as a normal window: the stored frame stays
    const QPoint frameMargin = window.geometry().topLeft() - window.pos();
    const QPoint place = content.topLeft() - frameMargin;
    settings.setMainWindowFrame({place.x(), place.y(), content.width(), content.height()});
}

}  // namespace quessel
