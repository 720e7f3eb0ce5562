#pragma once

#include <functional>

class QWidget;

namespace quessel {

class InspectorContext;
class MaskingSection;
class PreferencesStore;
class WorkspaceModel;

// The masking panel the inspector shows while the mask tool is active, as made: the section and
// the widget that goes into the section column (the same object).
struct MaskingPanel {
    MaskingSection* section = nullptr;
    QWidget* widget = nullptr;
};

// Makes the masking panel afresh each time the mask tool is entered, for the model, the
// inspector's text scale, its context and the defaults. The window that composes the inspector
// hands it in, so the inspector builds on the masking views without including them.
using MaskingPanelMaker =
    std::function<MaskingPanel(WorkspaceModel& model, double textScale, InspectorContext* context,
                               PreferencesStore* defaults)>;

}  // namespace quessel
