/*
 * Balances Qt's stack of application override cursors through one flag, so repeated pushes or pops
 * change nothing and each set has one restore.
 */
#include "app/canvas/CursorPush.h"

#include <QCursor>
#include <QGuiApplication>

namespace quessel {

void CursorPush::push(Qt::CursorShape shape)
{
    push(QCursor(shape));
}

void CursorPush::push(const QCursor& cursor)
{
    if (pushed_)
        return;
    QGuiApplication::setOverrideCursor(cursor);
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
