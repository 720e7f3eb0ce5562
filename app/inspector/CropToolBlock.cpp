/*
 * Connects the crop panel's controls to the workspace model in both directions. A menu choice, a
 * click or Escape calls the model. The model's property notices then come back through
 * modelPropertyChanged to refresh, which sets the shown ratio, the enabled states and Reset's
 * tooltip from what it reads. The aspect's raw string links the two directions: it is stored with
 * each menu entry, parsed when an entry is chosen and searched for when the model's aspect is
 * shown.
 */
#include "app/inspector/CropToolBlock.h"

#include <cmath>

#include <QBoxLayout>
#include <QComboBox>
#include <QPushButton>
#include <QShortcut>

#include "Brisane/model/CropGeometry.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/inspector/AwaitingFilmBase.h"
#include "app/viewkit/CollapsibleSection.h"
#include "app/viewkit/HoverIconButton.h"
#include "app/viewkit/InspectorMetrics.h"
#include "app/inspector/InspectorView.h"
#include "app/viewkit/LiteralTitle.h"
#include "app/viewkit/PopupEscapeGuard.h"
#include "app/workspace/CropAspect.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceProperty.h"

namespace quessel {

namespace {

// The menu's upper group; the rotated forms follow below the divider.
constexpr std::size_t upperGroupSize = 7;

// Stores the aspect's raw string as the item's data, since the activated handler parses it back
// and refresh finds the entry by it. A title can be reworded freely, but the data must stay what
// toString gives.
QComboBox* makeAspectMenu()
{
    auto* menu = new QComboBox;
    menu->setObjectName("cropAspectMenu");
    menu->setAccessibleName("Aspect ratio");
    menu->setToolTip("Lock the crop to an aspect ratio. The rotated forms sit below the divider.");
    for (std::size_t at = 0; at < allCropAspects.size(); ++at) {
        // A separator takes up a menu index of its own. The seven upper aspects have indexes 0 to
        // 6, the divider has 7 and the eighth aspect has 8, so a menu index must not be used as an
        // index into allCropAspects.
        if (at == upperGroupSize)
            menu->insertSeparator(menu->count());
        const CropAspect aspect = allCropAspects[at];
        menu->addItem(QString::fromUtf8(cropAspectTitle(aspect).data(), qsizetype(cropAspectTitle(aspect).size())),
                      QString::fromUtf8(toString(aspect).data(), qsizetype(toString(aspect).size())));
    }
    menu->setFixedWidth(inspectorPixels(96));
    return menu;
}

QPushButton* largeButton(const QString& title, const QString& help)
{
    auto* button = new QPushButton(literalTitle(title));
    setInspectorFont(*button, 13);
    button->setToolTip(help);
    return button;
}

}  // namespace

CropToolBlock::CropToolBlock(WorkspaceModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , aspectRow_(new QWidget)
    , aspectMenu_(makeAspectMenu())
    , rotate_(new HoverIconButton(":/icons/crop-rotate.svg", Palette::textSecondary, 16 * inspectorScale()))
    , reset_(largeButton("Reset", {}))
    , done_(largeButton("Done", "Apply and leave the crop tool (Esc)"))
{
    setObjectName("cropToolBlock");
    rotate_->setObjectName("cropRotateAspect");
    rotate_->setToolTip("Rotate the aspect ratio (4 : 5 becomes 5 : 4)");
    rotate_->setAccessibleName("Rotate crop aspect ratio");
    reset_->setObjectName("cropReset");
    done_->setObjectName("cropDone");

    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(inspectorPixels(8));
    // The menu and the rotate button become children of aspectRow_, so refresh can disable both
    // through the row. A rotate button disabled for its own reason stays disabled when the row is
    // enabled again.
    auto* first = new QHBoxLayout(aspectRow_);
    first->setContentsMargins(0, 0, 0, 0);
    first->setSpacing(inspectorPixels(8));
    first->addWidget(aspectMenu_, 0, Qt::AlignVCenter);
    first->addWidget(rotate_, 0, Qt::AlignVCenter);
    first->addStretch(1);
    rows->addWidget(aspectRow_);
    auto* second = new QHBoxLayout;
    second->setContentsMargins(0, 0, 0, 0);
    second->setSpacing(inspectorPixels(8));
    second->addWidget(reset_, 0, Qt::AlignVCenter);
    second->addStretch(1);
    second->addWidget(done_, 0, Qt::AlignVCenter);
    rows->addLayout(second);

    block_ = new InlineToolBlock("CROP", QString("straighten-crop-dock"), content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(block_);

    // QComboBox emits activated for a user's choice and not for setCurrentIndex, so refresh can
    // move the menu without writing back to the model.
    connect(aspectMenu_, &QComboBox::activated, this, [this](int index) {
        const QString raw = aspectMenu_->itemData(index).toString();
        // Data that names no aspect leaves the model's choice as it is.
        if (const std::optional<CropAspect> aspect = brisane::fromString<CropAspect>(raw.toStdString()))
            model_.setCropAspect(*aspect);
    });
    connect(rotate_, &QAbstractButton::clicked, this, [this] { model_.swapCropOrientation(); });
    // No rectangle and an angle of 0 is the state in which somethingToReset returns false, so the
    // button goes off after its own reset.
    connect(reset_, &QAbstractButton::clicked, this, [this] { model_.commitCrop(std::nullopt, 0); });
    const auto leave = [this] { model_.setActiveTool(std::nullopt); };
    connect(done_, &QAbstractButton::clicked, this, leave);
    guardPopupEscapes();  // an Escape that closes an open list or menu is not this one
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, leave);
    connect(&model_.notifier(), &WorkspaceModelNotifier::propertyChanged, this, &CropToolBlock::modelPropertyChanged);
    refresh();
}

// Listens for the properties that stand behind the values refresh reads. If refresh comes to read
// another one, it needs a case here, or the panel stays out of date until one of these changes.
void CropToolBlock::modelPropertyChanged(WorkspaceProperty property)
{
    switch (property) {
    case WorkspaceProperty::cropAspect:
    case WorkspaceProperty::activeJobID:
    case WorkspaceProperty::jobs:
    case WorkspaceProperty::filmBaseApplyPendingIDs:
        refresh();
        break;
    default:
        break;
    }
}

// Judges the crop and the angle by their checked values, not by what is merely stored: a rectangle
// that validated rejects does not count, and the angle is compared with 0 after clamping. Without
// an active frame there is nothing to reset.
bool CropToolBlock::somethingToReset() const
{
    const brisane::NegativeConversionJob* active = model_.activeJob();
    if (!active)
        return false;
    const brisane::NegativeConversionRecipe& recipe = active->recipe;
    const bool cropped = recipe.cropRect && brisane::CropGeometry::validated(recipe.cropRect->rect());
    return cropped || brisane::CropGeometry::clampedStraightenDegrees(recipe.straightenDegrees) != 0;
}

void CropToolBlock::refresh()
{
    const CropAspect aspect = model_.cropAspect();
    // findData returns -1 for an aspect that has no entry, and setting that index leaves the menu
    // with no choice shown.
    const int shown = aspectMenu_->findData(QString::fromUtf8(toString(aspect).data(), qsizetype(toString(aspect).size())));
    if (aspectMenu_->currentIndex() != shown)
        aspectMenu_->setCurrentIndex(shown);
    // An aspect without a swapped form, for which swappedOrientation returns nothing, turns the
    // rotate button off.
    rotate_->setEnabled(swappedOrientation(aspect).has_value());

    const bool awaits = activeFrameAwaitsFilmBase(model_);
    aspectRow_->setEnabled(!awaits);
    // Waiting for a film base wins over an existing crop, and the tooltip then gives that reason
    // in place of what the button does.
    reset_->setEnabled(somethingToReset() && !awaits);
    reset_->setToolTip(awaits ? InspectorView::awaitingFilmBaseText
                              : "Remove the crop and the straighten angle, and return to the full frame");
}

}  // namespace quessel
