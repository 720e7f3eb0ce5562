#pragma once

#include <QWidget>

#include <functional>

namespace quessel {

// The Help window: a top-level window in the dark look that hosts the Help content view and
// turns Ctrl+F (Shift or not) into a find request. It tells its controller when it closes.
class HelpWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int initialWidth = 1000;
    static constexpr int initialHeight = 680;
    static constexpr int minimumWidth = 720;
    static constexpr int minimumHeight = 460;

    explicit HelpWindow(QWidget* content);

    // Called on Ctrl+F; none until the controller sets it.
    std::function<void()> requestFind;
    // Called when the window closes.
    std::function<void()> willClose;

protected:
    void closeEvent(QCloseEvent* event) override;
};

}  // namespace quessel
