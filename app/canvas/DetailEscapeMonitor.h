#pragma once

#include <QObject>

class QWidget;

namespace quessel {

class WorkspaceModel;

// Lets Escape leave the detail tool from anywhere in the canvas's window, also when the focus
// is on a control outside the canvas (a queue row, a section header): an application-wide
// filter sees each key press before its target does. It takes the key only when the canvas is
// shown, the key belongs to the canvas's own window (never the Settings window or a dialog),
// no Control, Alt or Meta is held, the detail tool is active and no slider value box is being
// typed into (that Escape is the value box's); everything else passes on untouched.
class DetailEscapeMonitor : public QObject {
    Q_OBJECT

public:
    DetailEscapeMonitor(WorkspaceModel& model, QWidget& canvas);
    ~DetailEscapeMonitor() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool leavesDetailTool(QObject* target, const QEvent& event) const;

    WorkspaceModel& model_;
    QWidget& canvas_;
};

}  // namespace quessel
