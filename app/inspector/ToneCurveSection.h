#pragma once

#include "app/viewkit/CollapsibleSection.h"
#include "app/viewkit/ModelCurveEditorPort.h"

namespace quessel {

class InspectorContext;
class ToneCurveEditor;
class WorkspaceModel;

// The TONE CURVE section: one tone-curve editor over a curve (the frame's own where the
// inspector places it), with the model's latest histogram behind the graph. A new histogram
// or film type reaches the editor in place, so its selection and a press in progress survive;
// a new section starts a fresh editor. Closed until the user opens it.
class ToneCurveSection : public CollapsibleSection {
    Q_OBJECT

public:
    ToneCurveSection(WorkspaceModel& model, ToneCurveBinding settings, ToneCurveEditScope scope, bool isBlackAndWhite,
                     PreferencesStore& defaults, InspectorContext* context, QWidget* parent = nullptr);

    ToneCurveEditor& editor() const { return *editor_; }
    void setBlackAndWhite(bool isBlackAndWhite);

private:
    ToneCurveSection(WorkspaceModel& model, ToneCurveEditor* editor, PreferencesStore& defaults,
                     InspectorContext* context, QWidget* parent);

    WorkspaceModel& model_;
    ToneCurveEditor* editor_;
};

}  // namespace quessel
