/*
 * Clears the model's active tool when a plain Escape press is on its way to a widget in the
 * canvas's window. Being installed on the application, eventFilter runs before the target sees the
 * event; leavesTheTool decides from the event, the target and the model without changing anything.
 * Only its yes clears the tool and consumes the key.
 */
#include "app/canvas/ToolEscapeMonitor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "app/viewkit/PopupEscapeGuard.h"
#include "app/workspace/SliderRowValueBoxEdits.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceViewModes.h"

namespace quessel {

ToolEscapeMonitor::ToolEscapeMonitor(WorkspaceModel& model, QWidget& canvas)
    : QObject(&canvas)
    , model_(model)
    , canvas_(canvas)
{
    guardPopupEscapes();
    qApp->installEventFilter(this);
}

ToolEscapeMonitor::~ToolEscapeMonitor()
{
    qApp->removeEventFilter(this);
}

bool ToolEscapeMonitor::leavesTheTool(QObject* target, const QEvent& event) const
{
    if (event.type() != QEvent::KeyPress)
        return false;
    const auto& key = static_cast<const QKeyEvent&>(event);
    if (key.key() != Qt::Key_Escape)
        return false;
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;  // Shift and the keypad flag do not matter
    if (escapeBelongsToAPopup(key))
        return false;  // it closes the open list or menu alone
    // Key presses also pass the filter on their way to objects that are not widgets, such as the
    // native window object. Those fail this cast and go on, so the press is judged when it reaches
    // a widget.
    const auto* widget = qobject_cast<const QWidget*>(target);
    if (!widget || !canvas_.isVisible() || widget->window() != canvas_.window())
        return false;
    const std::optional<WorkspaceModel::Tool> tool = model_.activeTool();
    return tool && *tool != WorkspaceModel::Tool::mask && sliderRow::valueBoxEditCount() == 0;
}

bool ToolEscapeMonitor::eventFilter(QObject* watched, QEvent* event)
{
    if (!leavesTheTool(watched, *event))
        return false;
    model_.setActiveTool(std::nullopt);
    return true;
}

}  // namespace quessel
