/*
 * Shows one people or object component as a row of texts and buttons with a notice beneath.
 * showComponent fills the widgets and stores the layer and component ids; the buttons and the
 * model's signal then work from those ids. When semanticMaskCache changes, the block finds the
 * component again in the active job's recipe and runs showComponent afresh, so both paths need an
 * earlier showComponent call.
 */
#include "app/masking/SemanticComponentBlock.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskKind.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/viewkit/InspectorMetrics.h"
#include "app/masking/SemanticChoiceTexts.h"
#include "app/viewkit/Palette.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceProperty.h"
#include "app/workspace/masks/PersonAndObjectChoices.h"

namespace quessel {

SemanticComponentBlock::SemanticComponentBlock(WorkspaceModel& model, QWidget* parent)
    : ComponentEditorPart(parent)
    , model_(model)
    , summary_(wrappedInspectorLabel({}, Palette::textTertiary, 10))
    , changePeople_(new QPushButton("Change People…"))
    , selectToChange_(wrappedInspectorLabel("Select this mask to change", Palette::textTertiary, 10))
    , changeObject_(new QPushButton("Change Object…"))
    , clickGuided_(wrappedInspectorLabel("Click-guided", Palette::textTertiary, 10))
    , notice_(wrappedInspectorLabel({}, Palette::caution, 10))
{
    setObjectName("semanticComponentBlock");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // The row's texts wrap where the column is narrower than the row would be on one line.
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(summary_);
    row->addWidget(changeObject_);
    row->addWidget(clickGuided_);
    row->addStretch(1);
    row->addWidget(changePeople_);
    row->addWidget(selectToChange_);
    // Joining the row to the column, which is already this widget's layout, makes the block the
    // parent and owner of the row's buttons.
    column->addLayout(row);
    column->addWidget(notice_);
    changePeople_->setToolTip("Choose a different person or different regions for this component");
    changeObject_->setToolTip("Choose a different detected object for this component");
    for (QPushButton* button : {changePeople_, changeObject_}) {
        setInspectorFont(*button, 13);
        // The ids are read at the click, not here, so one connection serves whichever component
        // was shown last.
        connect(button, &QPushButton::clicked, this,
                [this] { editSemanticComponent(model_, layerID_, componentID_); });
    }
    connect(&model_.notifier(), &WorkspaceModelNotifier::propertyChanged, this, [this](WorkspaceProperty property) {
        if (property == WorkspaceProperty::semanticMaskCache)
            showStoredComponent();
    });
}

void SemanticComponentBlock::showStoredComponent()
{
    // Without an active job, or when the ids match nothing in its recipe, the block keeps what it
    // last showed.
    const brisane::NegativeConversionJob* frame = model_.activeJob();
    if (!frame)
        return;
    for (const brisane::MaskLayer& layer : frame->recipe.maskLayers)
        if (layer.id == layerID_)
            for (const brisane::MaskComponent& component : layer.components)
                if (component.id == componentID_)
                    return showComponent(layer, component);
}

void SemanticComponentBlock::showComponent(const brisane::MaskLayer& layer, const brisane::MaskComponent& component,
                                           bool)
{
    layerID_ = layer.id;
    componentID_ = component.id;
    const bool person = component.kind == brisane::MaskKind::person;
    // Counted over the whole layer, this component included: with 1 people component the note
    // shows, with 2 the button does.
    const auto peopleComponents = std::ranges::count(layer.components, brisane::MaskKind::person,
                                                     &brisane::MaskComponent::kind);
    summary_->setVisible(person);
    summary_->setText(person ? QString::fromStdString(semanticComponentSummary(component)) : QString());
    changePeople_->setVisible(person && peopleComponents >= 2);
    selectToChange_->setVisible(person && peopleComponents < 2);
    // Any kind other than person is treated as an object here; makeSemanticRowsPart lets only
    // those two kinds through.
    changeObject_->setVisible(!person);
    clickGuided_->setVisible(!person);
    // Both lookups go by component id, and the second replaces the wording when the detector or
    // the region model itself failed. An object component takes the same path.
    const std::optional<std::string> notice = semanticReplayNotice(semanticComponentFailure(model_, component.id),
                                                                    semanticComponentCouldNotRun(model_, component.id));
    notice_->setVisible(notice.has_value());
    notice_->setText(notice ? QString::fromStdString(*notice) : QString());
}

}  // namespace quessel
