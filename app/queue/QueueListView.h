#pragma once

// The queue's list: multiple selection as a file list has it (click, Ctrl-click, Shift-click,
// Shift+arrows); a right press opens the row's menu without touching the selection. No editing,
// dragging or drops of its own: a drop on it goes on to the window.

#include <QListView>

namespace quessel {

class QueueListView : public QListView {
    Q_OBJECT

public:
    explicit QueueListView(QWidget* parent = nullptr);

Q_SIGNALS:
    // A right-click on a row, at a global position.
    void rowMenuRequested(int row, QPoint globalPosition);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

}  // namespace quessel
