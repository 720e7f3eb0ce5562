/*
 * Builds the inspector's masking controls once and then keeps them in step with the workspace
 * model. The constructor lays out the parts and subscribes to the model's property changes; those
 * that matter here lead to refresh(), which reads the model again and updates the widgets in
 * place. User actions run the other way: a click, a menu choice or a rename calls the model, and
 * the panel follows the resulting notification. Actions that may create a component pass through
 * openNewComponentAround, so that its entry opens. The panel's own state is small: the open
 * component entry, the rename in progress and the rows by entry id.
 */
#include "app/masking/MaskingSection.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/viewkit/BorderlessMenuButton.h"
#include "app/viewkit/ColorGradingControls.h"
#include "app/viewkit/InspectorMetrics.h"
#include "app/masking/MaskComponentList.h"
#include "app/masking/MaskAdjustmentsPanel.h"
#include "app/masking/MaskEditModelReads.h"
#include "app/viewkit/MaskKindMenuActions.h"
#include "app/viewkit/MaskLayerOperations.h"
#include "app/masking/MaskLayerRow.h"
#include "app/masking/MaskRenameDialog.h"
#include "app/masking/MaskingPanelRules.h"
#include "app/masking/PeopleObjectSelectionPanel.h"
#include "app/viewkit/LiteralTitle.h"
#include "app/viewkit/PaletteQt.h"
#include "app/viewkit/QuesselStyle.h"
#include "app/viewkit/SymbolTint.h"
#include "app/viewkit/ToneCurveEditor.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceProperty.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"
#include "app/workspace/masks/PersonAndObjectChoices.h"

namespace quessel {

using brisane::MaskKind;

namespace {

const std::vector<brisane::MaskLayer>& layersOf(const WorkspaceModel& model)
{
    // Returned by reference when no frame is active, so it must outlive the call; callers then see
    // an ordinary empty list and need no null check.
    static const std::vector<brisane::MaskLayer> none;
    const brisane::NegativeConversionJob* active = model.activeJob();
    // A reference into the active job's recipe, not a copy: use it within one refresh and don't
    // keep it across a model change.
    return active ? active->recipe.maskLayers : none;
}

QLabel* wrappedLabel(SRGBColor colour, double points)
{
    return wrappedInspectorLabel({}, colour, points);
}

}  // namespace

// Everything refresh() touches must exist before the first refresh at the end, so new widgets
// belong above the connect. textScale_ and context_ are set in the initializer list because
// componentEditorHost() reads them while the body still runs.
MaskingSection::MaskingSection(WorkspaceModel& model, double textScale, InspectorContext* context,
                               PreferencesStore* defaults, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , textScale_(textScale)
    , context_(context)
{
    setObjectName("maskingSection");
    const MaskingPanelMetrics metrics = maskingPanelMetrics(textScale);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    QLabel* title = inspectorLabel("MASKING", Palette::textSecondary, 10);
    setInspectorFont(*title, 10, true);
    // The letter spacing goes onto a copy of the font the label has just been given, so this
    // follows setInspectorFont; the other way round, setting the font could drop the spacing.
    QFont spaced = title->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    title->setFont(spaced);
    header->addWidget(title);
    header->addStretch(1);
    add_ = new BorderlessMenuButton("Add a mask layer", [this](QMenu& menu) { fillAddMenu(menu); });
    add_->setObjectName("maskAddMenu");
    add_->setText("Add");
    add_->setIcon(symbolIcon(":/icons/plus.svg"));
    add_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setInspectorFont(*add_, 13);
    sizeSymbolToFont(*add_);
    header->addWidget(add_);
    column->addLayout(header);

    QLabel* line = wrappedLabel(Palette::textTertiary, 13);
    line->setText("Only the selected mask is adjusted here. Choose Done to return to global adjustments.");
    column->addWidget(line);

    overlayBlock_ = new QWidget;
    overlayBlock_->setObjectName("maskOverlayBlock");
    auto* overlay = new QVBoxLayout(overlayBlock_);
    overlay->setContentsMargins(0, 0, 0, 0);
    // Layouts take whole pixels, so the scaled spacing is rounded: at scale 1.15 it is 4.6 and
    // becomes 5, at 1.75 it is exactly 7.
    overlay->setSpacing(int(std::lround(metrics.overlaySpacing)));
    overlayBox_ = new QCheckBox("Show overlay");
    overlayBox_->setObjectName("showOverlayBox");
    overlayBox_->setAccessibleName("Show mask overlay");
    overlayBox_->setToolTip("Shows the masked region on the photograph: the red wash, or the black & white map while "
                            "that box is checked. Hides automatically while you drag an adjustment; check it to see "
                            "the masked region again.");
    // "&" marks a mnemonic in a button's title: doubled, it shows.
    mapBox_ = new QCheckBox(literalTitle("Black & white map"));
    mapBox_->setObjectName("maskMapBox");
    mapBox_->setAccessibleName("Show mask as black and white map");
    for (QCheckBox* box : {overlayBox_, mapBox_}) {
        setInspectorFont(*box, 10);
        setTextColour(*box, Palette::textSecondary);
        overlay->addWidget(box);
    }
    // Every click writes, also one that leaves the value as it was: the model restarts the
    // overlay's render on each write.
    connect(overlayBox_, &QCheckBox::clicked, this, [this](bool on) { model_.setMaskOverlayVisible(on); });
    connect(mapBox_, &QCheckBox::clicked, this, [this](bool on) { model_.setMaskMapVisible(on); });
    column->addWidget(overlayBlock_);

    guidance_ = wrappedLabel(Palette::textSecondary, 10);
    guidance_->setObjectName("maskGuidance");
    column->addWidget(guidance_);

    selectionPlace_ = new QWidget;
    selectionPlace_->setObjectName("maskSelectionPanelPlace");
    auto* selection = new QVBoxLayout(selectionPlace_);
    selection->setContentsMargins(0, 0, 0, 0);
    // The panel gets the creating bracket as a callback, so a component made from a person or
    // object choice opens its entry just as one made from the add menu does.
    selectionPanel_ = new PeopleObjectSelectionPanel(
        model_, {[this](const std::function<void()>& action) { openNewComponentAround(action); }}, textScale_);
    selection->addWidget(selectionPanel_);
    column->addWidget(selectionPlace_);

    list_ = new QScrollArea;
    list_->setObjectName("maskLayerList");
    list_->setFrameShape(QFrame::NoFrame);
    list_->setWidgetResizable(true);
    // A list that scrolls up and down only: its rows take the viewport's width.
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the bar shown at all times, the rows keep the same width whether the list fits or has
    // to scroll.
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* rowsPage = new QWidget;
    rowsLayout_ = new QVBoxLayout(rowsPage);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    // The same 4 points that maskListHeights counts between rows. Change both together, or the
    // list's height no longer fits its rows: at scale 1.15, five rows of 46 and four gaps of 4
    // take 246.
    rowsLayout_->setSpacing(4);
    // The stretch stays the last item and holds the rows at the top. refreshList inserts rows at
    // their entry's index, ahead of it, and rows() has to skip it.
    rowsLayout_->addStretch(1);
    list_->setWidget(rowsPage);
    column->addWidget(list_);

    clearAll_ = new QPushButton(symbolIcon(":/icons/trash.svg"), "Clear All Masks");
    clearAll_->setObjectName("clearAllMasks");
    setInspectorFont(*clearAll_, 13);
    sizeSymbolToFont(*clearAll_);
    keepActionTitleWhole(*clearAll_);
    clearAll_->setToolTip("Remove every mask from this image. One Undo (Ctrl+Z) restores them all.");
    connect(clearAll_, &QPushButton::clicked, this, [this] { clearAllMasks(model_); });
    column->addWidget(clearAll_, 0, Qt::AlignLeft);

    subjectNotice_ = wrappedLabel(Palette::textSecondary, 10);
    skyNotice_ = wrappedLabel(Palette::textSecondary, 10);
    subjectNotice_->setObjectName("maskSubjectNotice");
    skyNotice_->setObjectName("maskSkyNotice");
    column->addWidget(subjectNotice_);
    column->addWidget(skyNotice_);

    selectedLayerPlace_ = new QWidget;
    selectedLayerPlace_->setObjectName("maskSelectedLayerPlace");
    auto* selectedLayer = new QVBoxLayout(selectedLayerPlace_);
    selectedLayer->setContentsMargins(0, 0, 0, 0);
    selectedLayer->setSpacing(0);
    componentList_ = new MaskComponentList(*this, componentEditorHost());
    selectedLayer->insertWidget(0, componentList_);
    // Without preferences adjustments_ stays null, so code that uses it has to check first, as
    // carryViewStateFrom does.
    if (defaults) {
        adjustments_ = new MaskAdjustmentsPanel(model_, context, *defaults);
        selectedLayer->addWidget(adjustments_);
    }
    column->addWidget(selectedLayerPlace_);

    connect(&model_.notifier(), &WorkspaceModelNotifier::propertyChanged, this, &MaskingSection::modelPropertyChanged);
    // The result is dropped on purpose: this records the components that are there when the panel
    // is made. Otherwise the refresh below would make the first comparison, and could take an
    // existing component for a new one and open it.
    birthWatcher_.observe(componentBirthSignature(model_), suppressNextBirth_);
    refresh();
}

// Lists the properties whose change can alter something refresh() shows; each leads to a full
// refresh. When refresh() or a helper of it starts to read another property, add it here, since
// the default branch ignores it without notice and the panel would show an old value.
void MaskingSection::modelPropertyChanged(WorkspaceProperty property)
{
    switch (property) {
    case WorkspaceProperty::activeTool:
    case WorkspaceProperty::activeJobID:
    case WorkspaceProperty::jobs:
    case WorkspaceProperty::analyses:
    case WorkspaceProperty::selectedMaskLayerID:
    case WorkspaceProperty::rangeMaskEditing:
    case WorkspaceProperty::semanticMaskEditing:
    case WorkspaceProperty::segmentationRunning:
    case WorkspaceProperty::segmentationCouldNotRun:
    case WorkspaceProperty::maskOverlayVisible:
    case WorkspaceProperty::maskMapVisible:
    case WorkspaceProperty::activeMaskCanvasTool:
    case WorkspaceProperty::personLabelsByJobID:
    case WorkspaceProperty::pendingLinearPlacement: refresh(); break;
    default: break;
    }
}

void MaskingSection::refresh()
{
    // Looks for a new component before anything is drawn, so the component list, refreshed last,
    // already works with the new open entry. When nothing was born, the open entry stays as it
    // was.
    if (const std::optional<brisane::Uuid> born =
            birthWatcher_.observe(componentBirthSignature(model_), suppressNextBirth_))
        expandedComponentID_ = born;
    const std::vector<brisane::MaskLayer>& layers = layersOf(model_);
    refreshOverlayBlock();
    const auto& range = model_.rangeMaskEditing();
    guidance_->setVisible(layers.empty());
    std::optional<std::string> semanticGuidance;
    // An empty guidance text is left out, so that maskingGuidance receives no value rather than a
    // blank one and can choose another text.
    if (semanticMaskSessionActive(model_))
        if (std::string text = semanticMaskGuidance(model_); !text.empty())
            semanticGuidance = std::move(text);
    // A range session without a component id has yet to create its component, which is the case
    // for the color range guidance. The text is set even while the label is hidden by existing
    // layers.
    guidance_->setText(QString::fromStdString(maskingGuidance(range && !range->componentID, semanticGuidance)));
    selectionPlace_->setVisible(semanticMaskSessionActive(model_));
    refreshList();
    clearAll_->setVisible(!layers.empty());
    refreshNotices();
    componentList_->refresh();
}

void MaskingSection::refreshOverlayBlock()
{
    // The boxes have something to act on when a layer is selected, and also during a range or
    // semantic session, which can run before any layer exists.
    overlayBlock_->setVisible(model_.selectedMaskLayerID() || model_.rangeMaskSessionActive()
                              || semanticMaskSessionActive(model_));
    // setChecked emits toggled when the value changes. The blockers keep both boxes silent while
    // the model's values are copied into them, so that showing the state isn't announced as a
    // change; they end with this function.
    const QSignalBlocker overlayQuiet(overlayBox_);
    const QSignalBlocker mapQuiet(mapBox_);
    overlayBox_->setChecked(model_.maskOverlayVisible());
    mapBox_->setChecked(model_.maskMapVisible());
    const auto& range = model_.rangeMaskEditing();
    // Without a range session `range` is empty and the box stays enabled. The test is on
    // createsLayer, not on a missing component id as in the guidance: a session that adds a
    // component to an existing layer already has a mask to map.
    const bool disabled = maskMapBoxDisabled(range && range->createsLayer);
    mapBox_->setEnabled(!disabled);
    mapBox_->setToolTip(disabled ? "Available after the first sample. A brand-new range has no mask to map yet."
                                 : "Shows the mask as the folded black & white map instead of the red wash. White is "
                                   "selected, black is unselected. It shows while the overlay box above is on; "
                                   "checking this turns the overlay on for you.");
}

// Rows follow the entries by id: a row whose entry stays is updated in place; rows of entries
// that went serve the new entries (a frame switch changes every id), and only what is still
// missing is made or removed.
void MaskingSection::refreshList()
{
    // The entries point into the model's layer vector, so they serve this pass only; what is kept
    // afterwards is the id and the row.
    const std::vector<MaskListEntry> entries = maskListEntries(layersOf(model_));
    const bool maskTool = model_.activeTool() == WorkspaceModel::Tool::mask;
    std::vector<MaskLayerRow*> spare;
    // Collects the rows whose id is gone. After a switch from a frame with three layers to one
    // with two, all three rows are spare: two are given new ids and the third is removed below.
    // From two layers to three, both are reused and one row is made.
    for (const auto& byEntry : rowsByEntry_)
        if (std::ranges::none_of(entries, [&](const MaskListEntry& entry) { return entry.id == byEntry.first; }))
            spare.push_back(byEntry.second);
    std::map<std::string, MaskLayerRow*> kept;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const MaskListEntry& entry = entries[index];
        MaskLayerRow* row = nullptr;
        if (auto found = rowsByEntry_.find(entry.id); found != rowsByEntry_.end()) {
            row = found->second;
        } else if (!spare.empty()) {
            row = spare.back();
            spare.pop_back();
            // The row takes the new id before its layer is set, so that it matches the key it is
            // stored under in `kept`.
            row->setEntryID(entry.id);
        } else {
            row = makeRow(entry.id);
        }
        const brisane::MaskLayer& layer = *entry.layer;
        // An empty selection compares unequal to every id, so no row is selected then.
        const bool selected = model_.selectedMaskLayerID() == layer.id;
        const bool brushActive = isBrushActiveOn(model_, layer.id);
        // The row is marked selected only while the mask tool is active, whereas the brush labels
        // get the selection as the model holds it.
        row->setLayer(layer, maskTool && selected, brushActive,
                      brushRefineLabels(layer.name, !layer.components.empty(),
                                        model_.maskKindAvailable(MaskKind::brush), brushActive, selected));
        // After each pass, positions 0 to index hold the right rows, so a row already in place
        // isn't touched. A new row has index -1 and always goes in: with A and B present and C
        // arriving on top, C is inserted at 0, and A and B are then found at 1 and 2 without a
        // move.
        if (rowsLayout_->indexOf(row) != int(index)) {
            rowsLayout_->removeWidget(row);
            rowsLayout_->insertWidget(int(index), row);
        }
        kept.emplace(entry.id, row);
    }
    for (MaskLayerRow* row : spare) {
        rowsLayout_->removeWidget(row);
        // Deleted from the event loop rather than at once, because a click in this very row may
        // have changed the model and led to this refresh, with its handler still running.
        row->deleteLater();
    }
    // The old map is replaced only now, since the loop above looks up existing rows in it.
    rowsByEntry_ = std::move(kept);

    const MaskListHeights heights =
        maskListHeights(int(entries.size()), maskingPanelMetrics(textScale_).rowHeight);
    // The inspector's scrolling column squeezes its children towards their minimum heights when
    // the panel is taller than the inspector (an open component is enough): the list keeps its
    // ideal height and the inspector scrolls instead.
    list_->setMinimumHeight(int(std::lround(heights.ideal)));
    list_->setMaximumHeight(int(std::lround(heights.maximum)));
    list_->setVisible(!entries.empty());
}

void MaskingSection::refreshNotices()
{
    // Gathers the facts from the model, leaves the choice of notices to maskingNotices, and then
    // gives each of the two labels the first notice that belongs to it.
    const std::vector<brisane::MaskLayer>& layers = layersOf(model_);
    MaskingNoticeInputs inputs;
    inputs.segmentationRunning = model_.segmentationRunning();
    inputs.subjectKnownEmpty = model_.isSegmentationKnownEmpty(MaskKind::subject);
    inputs.subjectDetectorFailed = subjectDetectorFailed(model_);
    inputs.skyKnownEmpty = model_.isSegmentationKnownEmpty(MaskKind::sky);
    inputs.skyUnavailableMessage = maskKindUnavailableMessage(model_, MaskKind::sky);
    inputs.hasSubjectOrBackgroundComponent = layersHaveComponentOf(layers, {MaskKind::subject, MaskKind::background});
    inputs.hasSkyComponent = layersHaveComponentOf(layers, {MaskKind::sky});
    const std::vector<MaskingNotice> notices = maskingNotices(inputs);
    // A notice carries no kind, so it is told apart by its text. The sky side can't be matched
    // that way, as its text may be a message from the model; everything that isn't a known subject
    // text goes to the sky label. A further subject notice must be added here, or it would appear
    // there.
    const auto isSubjectNotice = [](const MaskingNotice& notice) {
        return notice.text == noSubjectNotice || notice.text == subjectDetectorFailedNotice;
    };
    const auto show = [&](QLabel& label, std::vector<MaskingNotice>::const_iterator notice) {
        const bool shown = notice != notices.end();
        label.setVisible(shown);
        label.setText(shown ? QString::fromStdString(notice->text) : QString());
        // `shown` is tested first, so the end iterator isn't read. A label without a notice goes
        // back to grey and loses its text, leaving nothing amber for the next one.
        setTextColour(label, shown && notice->amber ? Palette::caution : Palette::textSecondary);
    };
    show(*subjectNotice_, std::ranges::find_if(notices, isSubjectNotice));
    show(*skyNotice_, std::ranges::find_if(notices, [&](const MaskingNotice& notice) { return !isSubjectNotice(notice); }));
}

// The row is made without a parent and gets one when refreshList inserts it into the layout. Its
// callbacks capture this section, so a row must not be used after the section is gone.
MaskLayerRow* MaskingSection::makeRow(const std::string& entryID)
{
    MaskRowHost host;
    host.openNewComponentAround = [this](const std::function<void()>& action) { openNewComponentAround(action); };
    host.suppressNextComponentBirth = [this] { suppressNextComponentBirth(); };
    host.beginRename = [this](const brisane::Uuid& layer, const std::string& draft) { beginRename(layer, draft); };
    return new MaskLayerRow(model_, std::move(host), entryID, textScale_);
}

void MaskingSection::openNewComponentAround(const std::function<void()>& action)
{
    // The qualifier is needed: inside the class the member's name hides the free function, here
    // and in the other calls written this way. When no component comes back, the open entry stays
    // as it is instead of closing.
    if (const std::optional<brisane::Uuid> opened = quessel::openNewComponentAround(model_, action))
        setExpandedComponentID(opened);
}

// `previous` must still be alive, as its widgets are read here. The groups and the grading focus
// carry over whichever layer is selected, but only if both panels have adjustments; the open
// component carries over in either case.
void MaskingSection::carryViewStateFrom(const MaskingSection& previous)
{
    if (adjustments_ && previous.adjustments_) {
        adjustments_->setExpandedGroups(previous.adjustments_->expandedGroups());
        adjustments_->gradingControls().setGradingFocus(previous.adjustments_->gradingControls().gradingFocus());
        ToneCurveEditor* curve = adjustments_->toneCurveEditor();
        const ToneCurveEditor* previousCurve = previous.adjustments_->toneCurveEditor();
        // The selected point is only an index into one layer's curve, so it is kept just when both
        // panels show the same layer; on another curve the number would pick an unrelated point.
        if (curve && previousCurve && adjustments_->layerID() == previous.adjustments_->layerID())
            curve->keepSelection(previousCurve->logic().selectedPointIndex());
    }
    setExpandedComponentID(previous.expandedComponentID_);
}

// Every explicit change of the open entry ends here, so that the component list is redrawn with
// it; no value means that no entry is open by hand. refresh() sets the field directly because it
// redraws the list itself.
void MaskingSection::setExpandedComponentID(std::optional<brisane::Uuid> id)
{
    expandedComponentID_ = std::move(id);
    componentList_->refresh();
}

std::optional<brisane::Uuid> MaskingSection::activeToolComponentID() const
{
    return quessel::activeToolComponentID(model_);
}

void MaskingSection::setComponentExpanded(bool expand, const brisane::Uuid& id)
{
    setExpandedComponentID(expandedAfterSetting(expand, id, activeToolComponentID()));
}

void MaskingSection::toggleComponentExpansion(bool isExpanded, const brisane::Uuid& id)
{
    // The caller passes the state the header shows, because expandedComponentID_ alone doesn't
    // tell it: an entry may be open only because the active tool works on its component.
    setExpandedComponentID(expandedAfterHeaderClick(isExpanded, id, activeToolComponentID()));
}

void MaskingSection::rangeSliderEditingChanged(bool editing)
{
    quessel::rangeSliderEditingChanged(model_, editing);
}

// The host borrows the model and the context and its callbacks capture this section, so it must
// not outlive them. The text size is a plain copy, which suffices because a change of size makes a
// new section.
ComponentEditorHost MaskingSection::componentEditorHost()
{
    ComponentEditorHost host;
    host.model = &model_;
    host.textScale = textScale_;
    host.openNewComponentAround = [this](const std::function<void()>& action) { openNewComponentAround(action); };
    host.rangeSliderEditingChanged = [this](bool editing) { rangeSliderEditingChanged(editing); };
    host.context = context_;
    return host;
}

// The draft first, then the layer: the dialog opens with the name as it is. Whichever way the
// dialog closes, the layer it named is forgotten; a layer deleted meanwhile renames nothing.
void MaskingSection::beginRename(const brisane::Uuid& layer, const std::string& draft)
{
    // Must come before the new draft and id are stored. Rejecting the open dialog emits finished,
    // whose handler below clears the id and the pointer; run later, it would wipe out the rename
    // just begun.
    if (renameDialog_)
        renameDialog_->reject();
    renameDraft_ = draft;
    renamingLayerID_ = layer;
    renameDialog_ = new MaskRenameDialog(QString::fromStdString(renameDraft_), this);
    renameDialog_->setAttribute(Qt::WA_DeleteOnClose);
    connect(renameDialog_, &MaskRenameDialog::renamed, this, [this](const QString& name) {
        // Uses the id remembered when the dialog opened, not the current selection, so selecting
        // another layer meanwhile doesn't redirect the name. Once finished has cleared the id,
        // this does nothing.
        if (renamingLayerID_)
            renameMaskLayer(model_, *renamingLayerID_, name.toStdString());
    });
    connect(renameDialog_, &QDialog::finished, this, [this] {
        renamingLayerID_.reset();
        // The dialog deletes itself on closing, so the pointer is cleared here, for accepting and
        // rejecting alike, before anyone can follow it to a deleted object.
        renameDialog_ = nullptr;
    });
    // open() returns at once instead of waiting as exec() would, so the outcome arrives through
    // the two connections above, which have to be made first.
    renameDialog_->open();
}

// Reads the layout, because the map is sorted by id and not by position. The trailing stretch has
// no widget, and the cast of null gives null, which leaves it out.
std::vector<MaskLayerRow*> MaskingSection::rows() const
{
    std::vector<MaskLayerRow*> ordered;
    for (int index = 0; index < rowsLayout_->count(); ++index)
        if (auto* row = qobject_cast<MaskLayerRow*>(rowsLayout_->itemAt(index)->widget()))
            ordered.push_back(row);
    return ordered;
}

QMenu& MaskingSection::rebuildAddMenu()
{
    return add_->rebuildMenu();
}

void MaskingSection::fillAddMenu(QMenu& menu)
{
    fillMaskKindMenu(menu, model_, this,
                     {QStringLiteral("addMaskLayer-"),
                      [](const MaskKindMenuEntry& entry) { return QString::fromStdString(entry.help); },
                      [this](MaskKind kind) { addLayer(kind); }});
}

void MaskingSection::addLayer(MaskKind kind)
{
    // The bracket runs the model call and then opens the component it reports, so a mask added
    // from the menu shows its editor straight away.
    openNewComponentAround([this, kind] { addMaskLayer(model_, kind); });
}

}  // namespace quessel
