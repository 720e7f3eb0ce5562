/*
 * Passes the middle elide mode to the base label.
 */
#include "app/queue/MiddleElidedLabel.h"

namespace quessel {

MiddleElidedLabel::MiddleElidedLabel(QString text, QWidget* parent)
    : ElidedLabel(std::move(text), Qt::ElideMiddle, parent)
{
}

}  // namespace quessel
