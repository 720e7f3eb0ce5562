/*
 * Puts the heal tool's controls into one inline block and shows the model's state in them. A
 * control's action calls the model, the model's announcement comes back through
 * modelPropertyChanged, and refresh sets the controls from the model again. refresh takes what it
 * shows from the model, so it can run at any time once the constructor has made the widgets. A
 * running film-base apply, a frame that awaits its film base and Split compare each take some
 * controls out of use, with tooltips that give the reason.
 */
#include "app/inspector/HealToolBlock.h"

#include <cmath>

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/inspector/AwaitingFilmBase.h"
#include "app/viewkit/CollapsibleSection.h"
#include "app/inspector/HealZoomTier.h"
#include "app/viewkit/HoverIconButton.h"
#include "app/viewkit/InspectorMetrics.h"
#include "app/inspector/InspectorView.h"
#include "app/viewkit/PopupEscapeGuard.h"
#include "app/viewkit/SegmentedPicker.h"
#include "app/viewkit/TrackSlider.h"
#include "app/viewkit/LiteralTitle.h"
#include "app/viewkit/ReadOnlyValueBox.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceProperty.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"
#include "app/workspace/adjustments/HealStrokes.h"

namespace quessel {

namespace {

const char* const sampledHelp =
    "New repairs copy a nearby patch of film when a good one exists; otherwise the model fills them. Color and "
    "black-and-white frames each keep their own choice.";
const char* const modeledHelp = "Every new repair is filled by the model.";
const char* const modelUnavailableHelp = "The model is not available.";
const char* const undoHelp = "Undo last stroke (Ctrl+Z)";
const char* const undoPausedHelp = "Undo is paused while a film base is applying. It returns when the run finishes.";
const char* const clearHelp = "Remove all spot heals from this image";
const char* const splitZoomHelp = "Zoom tiers apply outside Split compare. Split keeps the fitted heal view.";

QPushButton* largeButton(const QString& title, const QString& help)
{
    auto* button = new QPushButton(literalTitle(title));
    setInspectorFont(*button, 13);
    button->setToolTip(help);
    return button;
}

// The new layout belongs to `rows` from here on, so callers only fill it.
QHBoxLayout* row(QVBoxLayout* rows)
{
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(inspectorPixels(8));
    rows->addLayout(layout);
    return layout;
}

SegmentedPicker* makeFillModePill()
{
    auto* pill = new SegmentedPicker(SegmentedPickerShape::capsuleTrack);
    pill->setObjectName("healFillMode");
    pill->setAccessibleName("How new heal repairs are filled");
    // The order gives the indices their meaning: the segmentChosen handler and refresh both take 0
    // for Sampled and 1 for Modeled.
    pill->setChoices({{"Sampled", sampledHelp}, {"Modeled", modeledHelp}});
    for (int at = 0; at < pill->count(); ++at)
        pill->segment(at).setAccessibleName(pill->segment(at).text());
    return pill;
}

SegmentedPicker* makeZoomPicker()
{
    auto* picker = new SegmentedPicker;
    picker->setObjectName("healZoom");
    picker->setAccessibleName("Heal workspace zoom");
    std::vector<SegmentedPickerChoice> choices;
    // The picker's indices are positions in allHealZoomTiers. chooseZoomTier looks the tier up by
    // that position and refresh casts the tier to an index, so the enum's values have to keep the
    // order of the array.
    for (HealZoomTier tier : allHealZoomTiers)
        choices.push_back({QString::fromUtf8(healZoomTierTitle(tier)), QString::fromUtf8(healZoomTierHelp(tier))});
    picker->setChoices(choices);
    // One name for each tier, in the same order; a tier added to allHealZoomTiers needs a name
    // here too, because the loop runs to the picker's count.
    const char* const names[] = {"healZoomFit", "healZoom2x", "healZoom4x", "healZoom8x"};
    for (int at = 0; at < picker->count(); ++at)
        picker->segment(at).setObjectName(names[at]);
    return picker;
}

}  // namespace

HealToolBlock::HealToolBlock(WorkspaceModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , fillMode_(makeFillModePill())
    , brush_(new TrackSlider)
    , done_(largeButton("Done", "Leave the heal tool (Esc)"))
    , undo_(new HoverIconButton(":/icons/arrow-uturn-backward.svg", Palette::textSecondary, 16 * inspectorScale()))
    , clear_(largeButton("Clear", clearHelp))
    , zoom_(makeZoomPicker())
    , splitZoom_(new ReadOnlyValueBox("Fit"))
{
    setObjectName("healToolBlock");
    brush_->setObjectName("healBrushSize");
    brush_->setRange(4, 60);
    brush_->setToolTip("Brush size. [ and ] step it smaller and larger.");
    brush_->setAccessibleName("Brush");
    done_->setObjectName("healDone");
    done_->setAccessibleName("Leave the heal tool");
    undo_->setObjectName("healUndo");
    undo_->setAccessibleName("Undo last healing stroke");
    clear_->setObjectName("healClear");
    splitZoom_->setObjectName("healSplitZoom");
    // The picker owns the effect, and refresh fetches it back with a static_cast, so no other kind
    // of effect may be set on this picker.
    zoom_->setGraphicsEffect(new QGraphicsOpacityEffect(zoom_));

    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(inspectorPixels(8));
    row(rows)->addWidget(fillMode_, 1);

    QHBoxLayout* brushRow = row(rows);
    brushRow->addWidget(inspectorLabel("Brush", Palette::textSecondary), 0, Qt::AlignVCenter);
    brushRow->addWidget(brush_, 1, Qt::AlignVCenter);
    brushRow->addWidget(done_, 0, Qt::AlignVCenter);

    QHBoxLayout* undoRow = row(rows);
    undoRow->addWidget(undo_, 0, Qt::AlignVCenter);
    undoRow->addWidget(clear_, 0, Qt::AlignVCenter);
    undoRow->addStretch(1);

    QHBoxLayout* zoomRow = row(rows);
    zoomRow->addWidget(inspectorLabel("Zoom", Palette::textSecondary), 0, Qt::AlignVCenter);
    // Picker and read-only box share one grid cell and lie over each other. In Split the picker
    // turns transparent instead of hidden, so the cell keeps its size and the row does not jump.
    auto* zoomCell = new QWidget;
    auto* stack = new QGridLayout(zoomCell);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(zoom_, 0, 0);
    stack->addWidget(splitZoom_, 0, 0);
    zoomRow->addWidget(zoomCell, 0, Qt::AlignVCenter);
    zoomRow->addStretch(1);

    block_ = new InlineToolBlock("HEAL", QString("healing-controls"), content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(block_);

    connect(fillMode_, &SegmentedPicker::segmentChosen, this, [this](int index) {
        setHealFillMode(model_, index == 1 ? HealFillMode::model : HealFillMode::sampled);
        // Called directly so that the pill shows what the model holds, even if the choice brought
        // no announcement.
        refresh();
    });
    brush_->onValueChosen = [this](double radius) { model_.setSpotBrushRadius(radius); };
    // Shared by Done and Escape: no active tool means the heal tool is left.
    const auto leave = [this] { model_.setActiveTool(std::nullopt); };
    connect(done_, &QAbstractButton::clicked, this, leave);
    guardPopupEscapes();  // an Escape that closes an open list or menu is not this one
    // With this context Escape answers only while the focus is in this block or one of its
    // children; elsewhere in the window the key is left alone.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, leave);
    // The apply run is asked about again at the click, because the button's enabled state is only
    // as fresh as the last refresh. The argument false asks for undo, not redo.
    connect(undo_, &QAbstractButton::clicked, this, [this] {
        if (!model_.filmBaseApplyProgress())
            model_.undoOrRedo(false);
    });
    connect(clear_, &QAbstractButton::clicked, this, [this] { clearHealSpots(model_); });
    connect(zoom_, &SegmentedPicker::segmentChosen, this, &HealToolBlock::chooseZoomTier);
    connect(&model_.notifier(), &WorkspaceModelNotifier::propertyChanged, this, &HealToolBlock::modelPropertyChanged);
    // Nothing has been announced yet, so the controls get their first values here.
    refresh();
}

// Lists the properties that bear on what refresh reads. When refresh comes to depend on another
// one, it has to be added here, or its control goes stale until some listed property changes.
void HealToolBlock::modelPropertyChanged(WorkspaceProperty property)
{
    switch (property) {
    case WorkspaceProperty::healFillModeColor:
    case WorkspaceProperty::healFillModeBlackAndWhite:
    case WorkspaceProperty::healAvailable:
    case WorkspaceProperty::healModelLoadFinished:
    case WorkspaceProperty::spotBrushRadius:
    case WorkspaceProperty::healZoomFit:
    case WorkspaceProperty::healZoomFactor:
    case WorkspaceProperty::previewMode:
    case WorkspaceProperty::undoStack:
    case WorkspaceProperty::filmBaseApplyProgress:
    case WorkspaceProperty::filmBaseApplyPendingIDs:
    case WorkspaceProperty::activeJobID:
    case WorkspaceProperty::jobs:
    case WorkspaceProperty::analyses:
        refresh();
        break;
    default:
        break;
    }
}

void HealToolBlock::chooseZoomTier(int index)
{
    // at() checks the range, so an index outside the tiers throws instead of reading past the
    // array.
    const HealZoomTier tier = allHealZoomTiers.at(std::size_t(index));
    if (tier == HealZoomTier::fit) {
        model_.setHealZoomFit(true);
        return;
    }
    // The flag has to go as well as the factor be set, because refresh works the tier out from
    // both; a factor set while the flag stays on would not be enough to leave Fit. Choosing Fit
    // sets the flag alone and passes no factor.
    model_.setHealZoomFit(false);
    model_.setHealZoomFactor(healZoomTierFactor(tier));
}

void HealToolBlock::refresh()
{
    // Fill mode: the active frame's kind's; "Modeled" only while the model can be used.
    const bool unavailable = healModelUnavailable(model_);
    fillMode_->setCurrentIndex(activeHealFillMode(model_) == HealFillMode::model ? 1 : 0);
    fillMode_->segment(0).setToolTip(sampledHelp);
    // Bars only the choosing: the current segment was set above without regard to `unavailable`,
    // so Modeled can be shown as the frame's mode and still be disabled.
    fillMode_->segment(1).setEnabled(!unavailable);
    fillMode_->segment(1).setToolTip(unavailable ? modelUnavailableHelp : modeledHelp);

    // During a drag the slider leads: each value it hands to the model can come back as a
    // spotBrushRadius announcement, and writing it in again would disturb the drag.
    if (!brush_->isEditing())
        brush_->setValue(model_.spotBrushRadius());

    const bool batchRuns = model_.filmBaseApplyProgress().has_value();
    // Undo needs both a stroke on the stack and no apply run. The tooltip names only the run; with
    // an empty stack it keeps the usual help.
    undo_->setEnabled(!model_.undoStack().empty() && !batchRuns);
    undo_->setToolTip(batchRuns ? undoPausedHelp : undoHelp);

    const bool awaits = activeFrameAwaitsFilmBase(model_);
    const brisane::NegativeConversionJob* frame = model_.activeJob();
    // The null test comes first, so without an active frame the recipe is not touched and Clear is
    // disabled, as it is for a frame without spots.
    clear_->setEnabled(frame && !frame->recipe.spots.empty() && !awaits);
    clear_->setToolTip(awaits ? InspectorView::awaitingFilmBaseText : clearHelp);

    const HealZoomTier tier = healZoomTier(model_.healZoomFit(), model_.healZoomFactor());
    // Set in Split too, where the picker cannot be seen, so that it is already right when Split
    // ends.
    zoom_->setCurrentIndex(int(tier));
    const bool split = model_.previewMode() == WorkspaceModel::PreviewMode::split;
    // Opacity alone would leave an invisible picker that still takes clicks and the keyboard
    // focus; disabling it prevents both.
    zoom_->setEnabled(!split);
    static_cast<QGraphicsOpacityEffect*>(zoom_->graphicsEffect())->setOpacity(split ? 0.0 : 1.0);
    zoom_->setToolTip(split ? splitZoomHelp : QString::fromUtf8(healZoomTierHelp(tier)));
    // In Split the description says "Fit", as the box over the picker does, whatever tier the
    // model still holds.
    zoom_->setAccessibleDescription(split ? "Fit" : QString::fromUtf8(healZoomTierTitle(tier)));
    splitZoom_->setVisible(split);
}

}  // namespace quessel
