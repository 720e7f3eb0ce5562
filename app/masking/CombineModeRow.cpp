/*
 * Ties a popup of combine modes to one mask component of the model. showComponent keeps the
 * component's ids and mode and sets the popup, tooltip and line from them; a choice is sent to the
 * model under those ids, so showComponent has to come first.
 */
#include "app/masking/CombineModeRow.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskLayer.h"
#include "app/viewkit/InspectorMetrics.h"
#include "app/masking/ComponentListTexts.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

using brisane::MaskCombineMode;

namespace {

QString qText(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The popup is filled in the order of this same list, so the position found here is also the
// popup's index. A mode not in the list gives 0.
int indexOf(MaskCombineMode mode)
{
    for (std::size_t index = 0; index < brisane::allMaskCombineModes.size(); ++index)
        if (brisane::allMaskCombineModes[index] == mode)
            return int(index);
    return 0;
}

}  // namespace

CombineModeRow::CombineModeRow(const ComponentEditorHost& host, QWidget* parent)
    : ComponentEditorPart(parent)
    , model_(*host.model)
    , picker_(new QComboBox)
    , explanation_(wrappedInspectorLabel({}, Palette::textTertiary, 13))
{
    setObjectName("combineModeRow");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 1, 0, 0);
    column->setSpacing(2);
    picker_->setObjectName("combineModePicker");
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (MaskCombineMode mode : brisane::allMaskCombineModes)
        picker_->addItem(qText(combineModeWord(mode)));
    column->addWidget(picker_, 0, Qt::AlignLeft);
    column->addWidget(explanation_);
    // QComboBox sends activated for the user's choices only, so setting the index in code does not
    // come back to choose.
    connect(picker_, &QComboBox::activated, this, &CombineModeRow::choose);
}

void CombineModeRow::showComponent(const brisane::MaskLayer& layer, const brisane::MaskComponent& component, bool)
{
    layerID_ = layer.id;
    componentID_ = component.id;
    storedMode_ = component.mode;
    const QSignalBlocker quiet(picker_);
    picker_->setCurrentIndex(indexOf(component.mode));
    const QString line = qText(combineModeExplanation(component.mode));
    picker_->setToolTip(line);
    explanation_->setText(line);
}

// The popup shows what the recipe holds: the chosen mode once it is stored, else the mode as it was.
void CombineModeRow::choose(int index)
{
    if (index < 0 || index >= int(brisane::allMaskCombineModes.size()))
        return;
    model_.setMaskComponentMode(layerID_, componentID_, brisane::allMaskCombineModes[std::size_t(index)]);
    const QSignalBlocker quiet(picker_);
    // storedMode_ is read after the model call: if showComponent ran during it, the new mode
    // stays; if not, the popup goes back to the old one until showComponent brings another.
    picker_->setCurrentIndex(indexOf(storedMode_));
}

}  // namespace quessel
