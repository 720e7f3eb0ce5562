#include "app/shell/BracketKeyMonitor.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

#include "app/workspace/WeakWindowReference.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

std::optional<BracketStep> bracketStepOf(int key, bool shift, bool commandModifier)
{
    if (commandModifier)
        return std::nullopt;
    switch (key) {
    case Qt::Key_BracketLeft: return BracketStep{-1, shift};
    case Qt::Key_BracketRight: return BracketStep{+1, shift};
    case Qt::Key_BraceLeft: return BracketStep{-1, true};
    case Qt::Key_BraceRight: return BracketStep{+1, true};
    default: return std::nullopt;
    }
}

bool BracketKeyMonitor::noBrushToStep(WorkspaceModel&, int, bool)
{
    return false;
}

BracketKeyMonitor::BracketKeyMonitor(WorkspaceModel& model, QWidget& view, StepBrushSize stepBrushSize)
    : QObject(&view)
    , model_(model)
    , view_(&view)
    , stepBrushSize_(std::move(stepBrushSize))
{
    view.installEventFilter(this);  // its shows and moves between windows
    qApp->installEventFilter(this);
    followWindow();
}

BracketKeyMonitor::~BracketKeyMonitor()
{
    qApp->removeEventFilter(this);
    // The view leaves its window for good: the model no longer knows a main window.
    if (view_ && model_.workspaceWindow().get() == view_->window())
        model_.setWorkspaceWindow(WeakWindowReference());
}

void BracketKeyMonitor::followWindow()
{
    if (!view_)
        return;
    QWidget* window = view_->window();
    // A view not placed in a window yet is its own window: no main window to tell.
    const bool inWindow = window != view_ || view_->isVisible();
    model_.setWorkspaceWindow(WeakWindowReference(inWindow ? window : nullptr));
}

bool BracketKeyMonitor::eventFilter(QObject* receiver, QEvent* event)
{
    if (receiver == view_ && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) {
        followWindow();
        return false;
    }
    if (event->type() != QEvent::KeyPress || !view_)
        return false;
    // Only keys of the main window; each press is seen at the widget that receives it (a key
    // that widget ignores comes back here for its parent, and is judged again the same way).
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget || widget->window() != view_->window())
        return false;
    if (model_.filmBaseNameFieldFocused())
        return false;  // the name field gets its brackets
    const auto* key = static_cast<const QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers();
    const std::optional<BracketStep> step =
        bracketStepOf(key->key(), modifiers.testFlag(Qt::ShiftModifier),
                      (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0);
    if (!step)
        return false;
    return stepBrushSize_(model_, step->direction, step->feather);
}

}  // namespace quessel
