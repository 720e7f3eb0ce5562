#pragma once

#include <functional>
#include <optional>

#include <QObject>
#include <QPointer>

class QWidget;

namespace quessel {

class WorkspaceModel;

// What a bracket key asks for: the direction of the step (−1 smaller, +1 larger) and whether it
// steps the mask brush's feather instead of the size.
struct BracketStep {
    int direction = 0;
    bool feather = false;
    friend bool operator==(const BracketStep&, const BracketStep&) = default;
};

// The step of a key, from its character ("[" and "{" down, "]" and "}" up; the braces and Shift
// step the feather); none for any other key, and for every key while Ctrl, Alt or Meta is held
// (Ctrl+[ and Ctrl+] belong to the menus).
std::optional<BracketStep> bracketStepOf(int key, bool shift, bool commandModifier);

// The main window's brush keys: an application event filter that sees each key press before
// the focused widget does, and only those of the main window. A bracket key there, unless the
// film-base name field is being edited, goes to the model's brush step, and is consumed only
// when the step used it; every other key goes on as usual. It also tells the model which
// window is the main window (`workspaceWindow`) while `view` is shown in it.
class BracketKeyMonitor : public QObject {
    Q_OBJECT

public:
    // The model's step of the brush size or feather; true when it used the key.
    using StepBrushSize = std::function<bool(WorkspaceModel&, int direction, bool feather)>;

    // Until the brush tools exist there is no brush to step: the key is never used.
    static bool noBrushToStep(WorkspaceModel&, int direction, bool feather);

    BracketKeyMonitor(WorkspaceModel& model, QWidget& view, StepBrushSize stepBrushSize = &noBrushToStep);
    ~BracketKeyMonitor() override;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override;

private:
    void followWindow();

    WorkspaceModel& model_;
    QPointer<QWidget> view_;
    StepBrushSize stepBrushSize_;
};

}  // namespace quessel
