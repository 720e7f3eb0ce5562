#pragma once

#include <QObject>

class QWidget;

namespace quessel {

class WorkspaceModel;

// Lets Escape leave the active tool (crop, heal, film base, white balance, detail) from anywhere
// in the canvas's window, also when the focus is on a control outside the canvas (a queue row,
// an inspector slider or button): an application-wide filter sees each key press before its
// target does. It takes the key only when the canvas is shown, the key belongs to the canvas's
// own window (never the Settings window, a dialog or a menu), no Control, Alt or Meta is held, a
// tool other than masking is active (the inspector and the canvas leave masking themselves), no
// slider value box is being typed into (that Escape is the value box's: it drops the typed
// value) and the key did not come to an open popup (that Escape closes the list or menu alone,
// PopupEscapeGuard); everything else passes on untouched.
class ToolEscapeMonitor : public QObject {
    Q_OBJECT

public:
    ToolEscapeMonitor(WorkspaceModel& model, QWidget& canvas);
    ~ToolEscapeMonitor() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool leavesTheTool(QObject* target, const QEvent& event) const;

    WorkspaceModel& model_;
    QWidget& canvas_;
};

}  // namespace quessel
