/*
 * Wraps a tone curve editor in a collapsible section and keeps the histogram behind its curve up
 * to date. The first histogram is passed in when the editor is made; later ones arrive through the
 * model's notifier and are set on the same editor.
 */
#include "app/inspector/ToneCurveSection.h"

#include <QPushButton>

#include "app/viewkit/InspectorExpansionKeys.h"
#include "app/viewkit/ToneCurveEditor.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelNotifier.h"

namespace quessel {

// The editor is needed twice, as the base class's content and as editor_. Making it in this
// constructor and delegating to the private one gives both the same object.
ToneCurveSection::ToneCurveSection(WorkspaceModel& model, ToneCurveBinding settings, ToneCurveEditScope scope,
                                   bool isBlackAndWhite, PreferencesStore& defaults, InspectorContext* context,
                                   QWidget* parent)
    : ToneCurveSection(model,
                       new ToneCurveEditor(model, std::move(settings), model.histogram(), std::move(scope),
                                           isBlackAndWhite, defaults),
                       defaults, context, parent)
{
}

ToneCurveSection::ToneCurveSection(WorkspaceModel& model, ToneCurveEditor* editor, PreferencesStore& defaults,
                                   InspectorContext* context, QWidget* parent)
    : CollapsibleSection("TONE CURVE", inspectorKeys::toneCurve, editor, defaults, context, nullptr, parent)
    , model_(model)
    , editor_(editor)
{
    headerButton().setObjectName("toneCurveSectionHeader");
    // The signal carries only which property changed, so the histogram is read from the model
    // again. With this section as the receiver, Qt drops the connection when the section is
    // destroyed.
    connect(&model_.notifier(), &WorkspaceModelNotifier::propertyChanged, this, [this](WorkspaceProperty property) {
        if (property == WorkspaceProperty::histogram)
            editor_->setHistogram(model_.histogram());
    });
}

void ToneCurveSection::setBlackAndWhite(bool isBlackAndWhite)
{
    editor_->setBlackAndWhite(isBlackAndWhite);
}

}  // namespace quessel
