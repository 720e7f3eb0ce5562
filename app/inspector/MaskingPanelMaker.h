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
// inspector's text scale, its context and the defaults; after a change of text size `replaced`
// is the panel the new one takes the place of, whose open and chosen views it carries over (null
// when the mask tool was just entered). The window that composes the inspector hands it in, so
// the inspector builds on the masking views without including them.
using MaskingPanelMaker =
    std::function<MaskingPanel(WorkspaceModel& model, double textScale, InspectorContext* context,
                               PreferencesStore* defaults, const MaskingSection* replaced)>;

}  // namespace quessel
