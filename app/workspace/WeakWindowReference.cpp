/*
 * Holds the window through a QPointer, which Qt clears when the object is destroyed; copies of a
 * reference share one guard.
 */
#include "app/workspace/WeakWindowReference.h"

#include <QObject>
#include <QPointer>

namespace quessel {

struct WeakWindowReference::Guard {
    QPointer<QObject> window;
};

WeakWindowReference::WeakWindowReference(QObject* window)
    : guard_(window ? std::make_shared<const Guard>(Guard{window}) : nullptr)
{
}

QObject* WeakWindowReference::get() const
{
    return guard_ ? guard_->window.data() : nullptr;
}

}  // namespace quessel
