#include "app/viewkit/ScreenFittedDialogs.h"

#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "app/viewkit/DialogPlacement.h"
#include "app/viewkit/SheetListArea.h"

namespace quessel {

namespace {

bool isDialog(const QObject* object)
{
    if (!object->isWidgetType())
        return false;
    const auto* widget = static_cast<const QWidget*>(object);
    const Qt::WindowType type = widget->windowType();
    return widget->isWindow() && (type == Qt::Dialog || type == Qt::Sheet);
}

// The lists of `window` itself (not of an alert opened over it), in the order they were made.
QList<SheetListArea*> shownLists(QWidget& window)
{
    QList<SheetListArea*> lists;
    for (SheetListArea* list : window.findChildren<SheetListArea*>()) {
        if (list->window() == &window && list->isVisibleTo(&window))
            lists.append(list);
    }
    return lists;
}

// Shares `shortfall` out: the first list gives what it can (in whole rows), then the next.
void shareShortfall(const QList<SheetListArea*>& lists, int shortfall)
{
    for (SheetListArea* list : lists) {
        list->setShortfall(shortfall);
        shortfall = std::max(0, shortfall - list->shortfall());
    }
}

}  // namespace

ScreenFittedDialogs::ScreenFittedDialogs(QObject* parent)
    : QObject(parent)
{
}

ScreenFittedDialogs* ScreenFittedDialogs::installOn(QApplication& application)
{
    auto* watcher = new ScreenFittedDialogs(&application);
    application.installEventFilter(watcher);
    return watcher;
}

void ScreenFittedDialogs::fit(QWidget& window)
{
    const QScreen* screen = window.screen();
    if (!screen || !window.isVisible())
        return;
    const QList<SheetListArea*> lists = shownLists(window);
    DialogExtent extent;
    extent.frame = window.frameGeometry();
    for (const SheetListArea* list : lists) {
        extent.listShortfall += list->shortfall();
        extent.mostShortfall += list->mostShortfall();
    }
    const int frameExtra = extent.frame.height() - window.height();
    if (window.minimumHeight() != window.maximumHeight())
        extent.minimumHeight = std::max(window.minimumHeight(), window.minimumSizeHint().height()) + frameExtra;

    const DialogPlacement placed = placeDialog(extent, screen->availableGeometry());
    if (placed.listShortfall != extent.listShortfall)
        shareShortfall(lists, placed.listShortfall);
    if (extent.minimumHeight && placed.frame.height() != extent.frame.height())
        window.resize(window.width(), placed.frame.height() - frameExtra);
    if (placed.frame.topLeft() != extent.frame.topLeft())
        window.move(placed.frame.topLeft());
}

bool ScreenFittedDialogs::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Resize) && isDialog(watched)) {
        // After the dialog has placed itself and laid out what showing it changed.
        QTimer::singleShot(0, watched, [window = QPointer<QWidget>(static_cast<QWidget*>(watched))] {
            if (window)
                fit(*window);
        });
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace quessel
