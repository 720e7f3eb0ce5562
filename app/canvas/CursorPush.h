#pragma once

#include <Qt>

class QCursor;

namespace quessel {

// One pushed cursor, popped exactly once: by pop(), or when the push is destroyed.
class CursorPush {
public:
    CursorPush() = default;
    ~CursorPush() { pop(); }
    CursorPush(const CursorPush&) = delete;
    CursorPush& operator=(const CursorPush&) = delete;

    bool isPushed() const { return pushed_; }
    // Pushes `shape` unless a cursor is already pushed.
    void push(Qt::CursorShape shape);
    // Pushes `cursor` (a drawn one) unless a cursor is already pushed.
    void push(const QCursor& cursor);
    void pop();

private:
    bool pushed_ = false;
};

}  // namespace quessel
