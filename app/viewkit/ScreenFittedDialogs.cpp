#include "app/viewkit/ScreenFittedDialogs.h"

#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "app/viewkit/DialogContentArea.h"
#include "app/viewkit/DialogPlacement.h"
#include "app/viewkit/SheetListArea.h"
#include "app/viewkit/WindowFrameOnScreen.h"

namespace quessel {

namespace {

// The content area of `window`, when its content is in one (a direct child, as a dialog lays it
// out above its buttons).
DialogContentArea* contentAreaOf(const QWidget& window)
{
    return window.findChild<DialogContentArea*>(QString(), Qt::FindDirectChildrenOnly);
}

// A dialog or sheet, or another window whose content is in a content area (Settings).
bool isFitted(const QObject* object)
{
    if (!object->isWidgetType())
        return false;
    const auto* widget = static_cast<const QWidget*>(object);
    if (!widget->isWindow())
        return false;
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Dialog || type == Qt::Sheet || contentAreaOf(*widget);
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

// Lays out now what changed in a window since it was last laid out (a list that gave rows, the
// content that grew): each widget's layout asks its parent's again only from the event loop, one
// level of widgets at a time, so the sizes measured would otherwise be those of before. A
// dialog's widgets lie a few levels deep at most.
void settleLayouts()
{
    constexpr int levels = 6;
    for (int level = 0; level < levels; ++level)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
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
    settleLayouts();
    const QList<SheetListArea*> lists = shownLists(window);
    DialogContentArea* content = contentAreaOf(window);
    if (content && !content->isVisibleTo(&window))
        content = nullptr;
    DialogExtent extent;
    extent.frame = frameOnScreen(window);
    for (const SheetListArea* list : lists) {
        extent.listShortfall += list->shortfall();
        extent.mostShortfall += list->mostShortfall();
    }
    if (content)
        extent.content = {content->shortfall(), content->mostShortfall(), content->scrollBarRoom()};
    const int frameExtra = extent.frame.height() - window.height();
    if (window.minimumHeight() != window.maximumHeight())
        extent.minimumHeight = std::max(window.minimumHeight(), window.minimumSizeHint().height()) + frameExtra;

    const DialogPlacement placed = placeDialog(extent, screen->availableGeometry());
    if (placed.listShortfall != extent.listShortfall)
        shareShortfall(lists, placed.listShortfall);
    if (content && placed.contentShortfall != extent.content.shortfall)
        content->setShortfall(placed.contentShortfall);
    // Placed by its contents, not its frame: a window the window manager has only just framed
    // may not know its frame yet, and would put its contents where its frame should go.
    QRect contents = window.geometry();
    if (extent.minimumHeight && placed.frame.height() != extent.frame.height())
        contents.setHeight(placed.frame.height() - frameExtra);
    contents.moveTopLeft(contents.topLeft() + (placed.frame.topLeft() - extent.frame.topLeft()));
    if (contents != window.geometry())
        window.setGeometry(contents);
}

bool ScreenFittedDialogs::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Resize) && isFitted(watched)) {
        // After the dialog has placed itself and laid out what showing it changed.
        QTimer::singleShot(0, watched, [window = QPointer<QWidget>(static_cast<QWidget*>(watched))] {
            if (window)
                fit(*window);
        });
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace quessel
