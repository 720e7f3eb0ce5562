#include "app/canvas/CursorPush.h"

#include <QCursor>
#include <QGuiApplication>

namespace quessel {

void CursorPush::push(Qt::CursorShape shape)
{
    if (pushed_)
        return;
    QGuiApplication::setOverrideCursor(QCursor(shape));
    pushed_ = true;
}

void CursorPush::pop()
{
    if (!pushed_)
        return;
    QGuiApplication::restoreOverrideCursor();
    pushed_ = false;
}

}  // namespace quessel
