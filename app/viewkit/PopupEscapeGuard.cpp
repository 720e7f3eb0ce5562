/*
 * An event filter on the application object keeps the timestamp of an Escape that arrived while a
 * popup was open. The ShortcutOverride pass records it, the KeyPress pass compares against it, and
 * escapeBelongsToAPopup reads the same record for code outside the filter.
 */
#include "app/viewkit/PopupEscapeGuard.h"

#include <optional>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

namespace quessel {

namespace {

bool isEscape(const QEvent& event)
{
    return (event.type() == QEvent::ShortcutOverride || event.type() == QEvent::KeyPress)
        && static_cast<const QKeyEvent&>(event).key() == Qt::Key_Escape;
}

class PopupEscapeFilter : public QObject {
public:
    explicit PopupEscapeFilter(QObject* parent)
        : QObject(parent)
    {
        qApp->installEventFilter(this);
    }

    // An empty optional equals no timestamp, so nothing matches once the record is cleared.
    bool closedAPopup(const QKeyEvent& key) const { return popupEscape_ == key.timestamp(); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (!isEscape(*event))
            return false;
        auto& key = static_cast<QKeyEvent&>(*event);
        if (event->type() == QEvent::ShortcutOverride) {
            if (QApplication::activePopupWidget())
                rememberPopupEscape(key);
            return false;
        }
        return !QApplication::activePopupWidget() && closedAPopup(key);
    }

private:
    void rememberPopupEscape(QKeyEvent& key)
    {
        key.accept();  // no shortcut takes it; the popup still sees the override
        popupEscape_ = key.timestamp();
        // A direct reset would clear the record before the matching key press could be compared
        // with it.
        QMetaObject::invokeMethod(this, [this] { popupEscape_.reset(); }, Qt::QueuedConnection);
    }

    std::optional<quint64> popupEscape_;
};

// The QPointer turns null when qApp deletes the filter, its child, so guardPopupEscapes can
// install one on a later application.
QPointer<PopupEscapeFilter>& installedFilter()
{
    static QPointer<PopupEscapeFilter> filter;
    return filter;
}

}  // namespace

void guardPopupEscapes()
{
    if (!installedFilter() && qApp)
        installedFilter() = new PopupEscapeFilter(qApp);
}

bool escapeBelongsToAPopup(const QKeyEvent& key)
{
    if (QApplication::activePopupWidget())
        return true;
    const PopupEscapeFilter* filter = installedFilter();
    return filter && filter->closedAPopup(key);
}

}  // namespace quessel
