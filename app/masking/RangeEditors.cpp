/*
 * Builds the controls for one luminance or colour range component and keeps them in step with the
 * model. showComponent records the layer id and a copy of the component; the subclass's refresh
 * then picks a form from the range version (for colour, from the film type first), rebuilds the
 * sliders only if that form differs from the one last built, and updates the button, notes and
 * rows in place. Values are looked up by id in the active job's recipe, with the copy as fallback
 * once the component is gone. Edits travel from slider and button closures into the model and come
 * back as a refresh, through the model's notifier or through the host.
 */
#include "app/masking/RangeEditors.h"

#include <algorithm>
#include <cmath>

#include <QBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/viewkit/InspectorMetrics.h"
#include "app/viewkit/SliderRow.h"
#include "app/viewkit/SymbolTint.h"
#include "app/masking/MaskingPanelRules.h"
#include "app/masking/RangeSampleRows.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceProperty.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"
#include "app/workspace/masks/RangeMaskSession.h"

namespace quessel {

namespace {

using brisane::MaskComponent;

constexpr const char* luminanceClearHelp =
    "Remove every sampled tonal contribution from this Luminance Range component";
constexpr const char* colorClearHelp = "Remove every sampled color contribution from this Color Range component";

// Creating the layout with an owner installs it on that widget. The spacing is given in unscaled
// units, multiplied by the inspector's scale and rounded to whole pixels.
QVBoxLayout* column(QWidget* owner, double spacing)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(std::lround(spacing * inspectorScale())));
    return layout;
}

// Null when there is no active job, or when the layer or the component is not in its recipe. The
// pointer leads into the recipe's own storage, so use it at once and do not keep it across a
// change of the model.
const MaskComponent* componentIn(const WorkspaceModel& model, const brisane::Uuid& layer, const brisane::Uuid& id)
{
    const brisane::NegativeConversionJob* active = model.activeJob();
    if (!active)
        return nullptr;
    const auto& layers = active->recipe.maskLayers;
    const auto found = std::ranges::find(layers, layer, &brisane::MaskLayer::id);
    if (found == layers.end())
        return nullptr;
    const auto component = std::ranges::find(found->components, id, &MaskComponent::id);
    return component == found->components.end() ? nullptr : &*component;
}

// An absent list counts as 0, so a loop bounded by this count never dereferences an empty
// optional.
template <typename List>
std::size_t countOf(const std::optional<List>& list)
{
    return list ? list->size() : 0;
}

}  // namespace

// --- Shared ---

RangeEditorBase::RangeEditorBase(WorkspaceModel& model, RangeEditorActions actions, const char* clearHelp,
                                 QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , actions_(std::move(actions))
    , pick_(makeRangeActionButton({}))
    , notice_(makeNewerRangeVersionNotice())
    , countHeader_(new SampleCountHeader(rangeSamplesCountHelp, clearHelp,
                                         [this] { clearRangeContributions(model_, layerID_, shown_.id); }))
    , empty_(makeRangeNote({}))
    , column_(column(this, 6))
    , rowsColumn_(new QVBoxLayout)
{
    pick_->setObjectName("rangePickButton");
    connect(pick_, &QPushButton::clicked, this, &RangeEditorBase::pickPressed);
    empty_->setObjectName("rangeEmptyNote");
    rowsColumn_->setContentsMargins(0, 0, 0, 0);
    rowsColumn_->setSpacing(int(std::lround(4 * inspectorScale())));
    // Adding the widgets to the installed layout makes the editor their parent and owner. These
    // fixed parts go in now; the slider box is appended on a later refresh and so ends up below
    // them.
    column_->addWidget(pick_, 0, Qt::AlignLeft);
    column_->addWidget(notice_);
    column_->addWidget(countHeader_);
    column_->addWidget(empty_);
    column_->addLayout(rowsColumn_);
    if (!actions_.hostShowsEachChange)
        connect(&model_.notifier(), &WorkspaceModelNotifier::propertyChanged, this,
                &RangeEditorBase::modelPropertyChanged);
}

// The ids and the copy must be set before refresh, which finds the component through them. If the
// model holds a component under these ids, that one is displayed, not the copy passed in.
void RangeEditorBase::showComponent(const brisane::Uuid& layer, const MaskComponent& component)
{
    layerID_ = layer;
    shown_ = component;
    refresh();
}

// The reference leads either into the model's recipe or to shown_, so it holds only until the next
// change. The slider closures therefore call this again on each read.
const MaskComponent& RangeEditorBase::component() const
{
    const MaskComponent* stored = componentIn(model_, layerID_, shown_.id);
    return stored ? *stored : shown_;
}

void RangeEditorBase::modelPropertyChanged(WorkspaceProperty property)
{
    switch (property) {
    case WorkspaceProperty::rangeMaskEditing:
    case WorkspaceProperty::analyses:
    case WorkspaceProperty::jobs:
        // The copy is renewed only while the model still holds the component. Once it is deleted,
        // or another job is active, shown_ keeps the last known state and refresh still has
        // something to display.
        if (const MaskComponent* stored = componentIn(model_, layerID_, shown_.id))
            shown_ = *stored;
        refresh();
        break;
    default: break;
    }
}

// With no session open this is false. A session on another component of the same layer does not
// count either, since both ids have to match.
bool RangeEditorBase::picking() const
{
    const std::optional<WorkspaceModel::RangeMaskEditingSession>& session = model_.rangeMaskEditing();
    return session && rangeComponentIsPicking(session->layerID, session->componentID, layerID_, shown_.id);
}

void RangeEditorBase::refreshPickButton(const RangePickButtonLook& look)
{
    const QString icon = look.symbol == "eyedropper.halffull" ? QStringLiteral(":/icons/eyedropper-halffull.svg")
                                                              : QStringLiteral(":/icons/eyedropper.svg");
    // The button's "symbol" property remembers the icon path now in use, so repeated refreshes do
    // not load the same icon again. On the first call the property is unset and reads as an empty
    // string, which differs from either path, so the icon is set.
    if (pick_->property("symbol").toString() != icon) {
        pick_->setIcon(symbolIcon(icon));
        pick_->setProperty("symbol", icon);
    }
    setRangeButtonText(*pick_, QString::fromStdString(look.label));
    pick_->setToolTip(QString::fromStdString(look.help));
    setRangeButtonColour(*pick_, look.lightBlue);
}

// Pressed again while picking, the sampling opens afresh: the button never ends it.
void RangeEditorBase::pickPressed()
{
    // The ids are copied at the press because the host decides when to run the closure. It then
    // opens the sampling for the component that was shown when the button was pressed, even if the
    // editor has moved on to another.
    const brisane::Uuid layer = layerID_;
    const brisane::Uuid component = shown_.id;
    const auto open = [this, layer, component] { openRangeMaskSession(model_, layer, component); };
    if (actions_.runRangePickAction)
        actions_.runRangePickAction(open);
    else
        open();
}

// One drag is one undo step; the next edit starts another.
void RangeEditorBase::rangeSliderEditingChanged(bool editing)
{
    // A host that supplies this callback takes over the whole bracket, both start and end. The
    // model calls below run only without it, so a drag is not bracketed twice.
    if (actions_.rangeSliderEditingChanged) {
        actions_.rangeSliderEditingChanged(editing);
        return;
    }
    if (editing) {
        beginRangeMaskSliderGesture(model_);
        return;
    }
    model_.setRangeMaskSliderGesture(std::nullopt);
    model_.setLastRecipeEditDate(std::nullopt);
}

QVBoxLayout& RangeEditorBase::freshSliderBox()
{
    if (sliderBox_) {
        // removeWidget only takes the box out of the layout; it stays a child of the editor, so it
        // is hidden at once. Deletion waits for the event loop, because a rebuild may be reached
        // from a signal of a slider inside this very box.
        column_->removeWidget(sliderBox_);
        sliderBox_->hide();
        sliderBox_->deleteLater();
    }
    // These pointers lead to rows owned by the old box and would dangle after its deletion. Clear
    // them before new sliders are added, since refresh and slider() walk this list.
    sliders_.clear();
    sliderBox_ = new QWidget;
    QVBoxLayout* sliders = column(sliderBox_, 6);
    column_->addWidget(sliderBox_);
    return *sliders;
}

SliderRow* RangeEditorBase::addSlider(QVBoxLayout& sliders, QString label, double lower, double upper,
                                      const char* format, double defaultValue, std::optional<QString> help,
                                      std::function<double()> read, std::function<void(double)> write)
{
    // The read and write closures passed in look up layerID_ and shown_.id when called, not when
    // made. The same row therefore serves whichever component is shown, and only a change of form
    // needs new sliders.
    auto* row = new SliderRow(SliderRowSpec{std::move(label), lower, upper, format, defaultValue, std::move(help),
                                            SliderTrack::greyRamp},
                              DoubleBinding{std::move(read), std::move(write)}, actions_.context,
                              [this](bool editing) { rangeSliderEditingChanged(editing); });
    sliders.addWidget(row);
    sliders_.push_back(row);
    return row;
}

// Matches rows to texts by contribution id, so a surviving contribution keeps its widget. Found
// rows move from rows_ to kept, and whatever stays behind in rows_ is dropped. Example: with A, B,
// C shown and B, C wanted, B moves to index 0 (B, A, C), C to index 1 (B, C, A), then A is left
// over and removed. The ids must differ within one list, as the map holds one row per id.
void RangeEditorBase::showContributionRows(const std::vector<RowTexts>& texts)
{
    std::map<brisane::Uuid, RangeSampleRow*> kept;
    for (std::size_t index = 0; index < texts.size(); ++index) {
        const RowTexts& each = texts[index];
        RangeSampleRow* row = nullptr;
        if (auto found = rows_.find(each.id); found != rows_.end()) {
            row = found->second;
            rows_.erase(found);
        } else {
            const brisane::Uuid id = each.id;
            // The contribution's id is captured by value, because texts is gone by the time of the
            // press and positions shift as other contributions are removed.
            row = new RangeSampleRow([this, id] { removeRangeContribution(model_, layerID_, shown_.id, id); });
        }
        row->setTexts(each.title, each.detail, each.removeLabel);
        // A new row is not in the layout yet, so indexOf gives -1 and it takes the same path as a
        // row that moved. A row already in place is left untouched.
        if (rowsColumn_->indexOf(row) != int(index)) {
            rowsColumn_->removeWidget(row);
            rowsColumn_->insertWidget(int(index), row);
        }
        kept.emplace(each.id, row);
    }
    // What remains has no contribution any more. The removal may have been started by this row's
    // own button, so the widget is hidden now and deleted only once control is back in the event
    // loop.
    for (auto& [id, row] : rows_) {
        rowsColumn_->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    rows_ = std::move(kept);
}

std::vector<RangeSampleRow*> RangeEditorBase::contributionRows() const
{
    // Read from the layout because rows_ is sorted by id, which says nothing about the order
    // shown.
    std::vector<RangeSampleRow*> ordered;
    for (int index = 0; index < rowsColumn_->count(); ++index)
        if (auto* row = qobject_cast<RangeSampleRow*>(rowsColumn_->itemAt(index)->widget()))
            ordered.push_back(row);
    return ordered;
}

// The label must match exactly. Only the current form's sliders are searched, so "Lower" gives
// null while contributions are shown.
SliderRow* RangeEditorBase::slider(const QString& label) const
{
    for (SliderRow* row : sliders_)
        if (row->spec().label == label)
            return row;
    return nullptr;
}

// --- Luminance ---

LuminanceRangeEditor::LuminanceRangeEditor(WorkspaceModel& model, RangeEditorActions actions, QWidget* parent)
    : RangeEditorBase(model, std::move(actions), luminanceClearHelp, parent)
{
    setObjectName("luminanceRangeEditor");
    empty_->setText("No tones sampled. This component selects nothing.");
}

void LuminanceRangeEditor::buildForm(LuminanceEditorForm form)
{
    // builtForm_ starts out empty, so the first refresh builds even when the form equals the
    // initial value of form_.
    builtForm_ = form;
    QVBoxLayout& sliders = freshSliderBox();
    if (form == LuminanceEditorForm::legacy) {
        // Legacy sliders show the stored 0 to 1 values unscaled. The defaults 0 and 1 for Lower
        // and Upper span the whole range.
        addSlider(sliders, "Lower", 0, 1, "%.2f", 0, std::nullopt, [this] { return component().rangeLower; },
                  [this](double v) { model_.setRangeLower(layerID_, shown_.id, v); });
        addSlider(sliders, "Upper", 0, 1, "%.2f", 1, std::nullopt, [this] { return component().rangeUpper; },
                  [this](double v) { model_.setRangeUpper(layerID_, shown_.id, v); });
        addSlider(sliders, "Low Feather", 0, 1, "%.2f", 0, std::nullopt,
                  [this] { return component().rangeLowFeather; },
                  [this](double v) { model_.setRangeLowFeather(layerID_, shown_.id, v); });
        addSlider(sliders, "High Feather", 0, 1, "%.2f", 0, std::nullopt,
                  [this] { return component().rangeHighFeather; },
                  [this](double v) { model_.setRangeHighFeather(layerID_, shown_.id, v); });
        return;
    }
    // The fresh, empty box has already replaced the old sliders, so nothing of an earlier form
    // remains beside the notice.
    if (form == LuminanceEditorForm::newerVersion)
        return;
    const LuminanceRangeDisplay display = luminanceRangeDisplay(form == LuminanceEditorForm::lightness);
    // Multiplies stored values up to what the slider shows, the reverse of the division on
    // writing. In lightness the scale is 100: a slider at 25 stores 0.25 and reads back as 25. The
    // closures below capture the scale and display by value, since both are locals that end with
    // this call.
    const double s = display.scale;
    addSlider(sliders, "Dark Extend", -s, s, display.extendFormat, 0,
              "Right extends every sampled band toward darker tones; left tightens its dark edge. Center is exactly "
              "what was measured.",
              [this, s] { return component().luminanceRangeLowExpansion.value_or(0) * s; },
              [this, display](double v) {
                  model_.setLuminanceRangeLowExpansion(layerID_, shown_.id, storedLuminanceExtension(v, display));
              });
    addSlider(sliders, "Light Extend", -s, s, display.extendFormat, 0,
              "Right extends every sampled band toward lighter tones; left tightens its light edge. Center is "
              "exactly what was measured.",
              [this, s] { return component().luminanceRangeHighExpansion.value_or(0) * s; },
              [this, display](double v) {
                  model_.setLuminanceRangeHighExpansion(layerID_, shown_.id, storedLuminanceExtension(v, display));
              });
    addSlider(sliders, "Low Fade", 0, s, display.fadeFormat, 0,
              "Right extends a softer fade outward below every sampled band without narrowing its selected core",
              [this, s] { return component().rangeLowFeather * s; },
              [this, display](double v) {
                  // Unlike the extension setters, the fade setters take the value as shown
                  // together with the scale. In lightness a fade of 20 is passed as 20 and 100 and
                  // stored as 0.2; dividing it here as well would scale it twice.
                  model_.setLuminanceRangeLowFeather(layerID_, shown_.id, heldLuminanceFade(v, display), display.scale);
              });
    addSlider(sliders, "High Fade", 0, s, display.fadeFormat, 0,
              "Right extends a softer fade outward above every sampled band without narrowing its selected core",
              [this, s] { return component().rangeHighFeather * s; },
              [this, display](double v) {
                  model_.setLuminanceRangeHighFeather(layerID_, shown_.id, heldLuminanceFade(v, display), display.scale);
              });
}

void LuminanceRangeEditor::refresh()
{
    // This reference is used down to the row loop, so nothing in between may write to the model,
    // which could move or remove the component behind it.
    const MaskComponent& shown = component();
    form_ = luminanceEditorForm(shown.rangeSemanticsVersion);
    // The sliders address the component they were made for; another one, or another form, gets its own.
    if (builtForm_ != form_)
        buildForm(form_);
    const bool readable = form_ != LuminanceEditorForm::newerVersion;
    const bool contributions = form_ == LuminanceEditorForm::normalised || form_ == LuminanceEditorForm::lightness;
    pick_->setVisible(readable);
    notice_->setVisible(!readable);
    if (readable)
        refreshPickButton(luminancePickButton(picking(), contributions));
    // Forms without contributions count as 0 even if the component carries a list, which hides the
    // header. The empty note also needs the contributions flag, so it does not appear in those
    // forms.
    const std::size_t count = contributions ? countOf(shown.luminanceRangeContributions) : 0;
    countHeader_->setVisible(contributions && count > 0);
    countHeader_->setCount(count);
    empty_->setVisible(contributions && count == 0);
    std::vector<RowTexts> rows;
    if (contributions) {
        const bool lightness = form_ == LuminanceEditorForm::lightness;
        for (std::size_t position = 0; position < count; ++position) {
            const brisane::MaskLuminanceRangeContribution& each = (*shown.luminanceRangeContributions)[position];
            const std::string title = rangeContributionTitle(each.sourceGeometry, position);
            rows.push_back({each.id, title, luminanceContributionDetail(each.baseLower, each.baseUpper, lightness),
                            removeContributionLabel(title, true)});
        }
    }
    // Called with an empty list too: that is how rows of an earlier form or component are taken
    // away.
    showContributionRows(rows);
    // Comes after buildForm, so the rows refreshed here are those of the current form.
    for (SliderRow* row : sliders_)
        row->refresh();
}

// --- Colour ---

ColorRangeEditor::ColorRangeEditor(WorkspaceModel& model, RangeEditorActions actions, QWidget* parent)
    : RangeEditorBase(model, std::move(actions), colorClearHelp, parent)
    , sentence_(makeRangeNote({}))
    , legacyColumn_(new QVBoxLayout)
    , legacyClear_(makeRangeActionButton("Clear Samples"))
{
    setObjectName("colorRangeEditor");
    sentence_->setObjectName("colorRangeFilmTypeSentence");
    // The base constructor has already filled the column, so index 0 puts the sentence above the
    // picking button.
    column_->insertWidget(0, sentence_);
    legacyColumn_->setContentsMargins(0, 0, 0, 0);
    legacyColumn_->setSpacing(int(std::lround(4 * inspectorScale())));
    // The legacy list and its clear button are added before any slider box exists, so the sliders,
    // appended later, stay below them.
    column_->addLayout(legacyColumn_);
    legacyClear_->setObjectName("legacyColorClearSamples");
    legacyClear_->setToolTip("Remove every sampled color from this Color Range component");
    connect(legacyClear_, &QPushButton::clicked, this, [this] { model_.clearColorSamples(layerID_, shown_.id); });
    column_->addWidget(legacyClear_, 0, Qt::AlignLeft);
}

void ColorRangeEditor::buildForm(ColorEditorForm form)
{
    builtForm_ = form;
    QVBoxLayout& sliders = freshSliderBox();
    if (form == ColorEditorForm::contributions) {
        // Shown and stored on the same scale, so no factor is needed. The rule applied on writing
        // turns 0.3 into exactly 0 and holds the value within ±300.
        addSlider(sliders, "Widen", -300, 300, "%+.0f", 0,
                  "Right widens every sampled color cluster independently; left tightens each one. Center is exactly "
                  "what was measured.",
                  [this] { return component().colorRangeExpansion.value_or(0); },
                  [this](double v) {
                      model_.setColorRangeExpansion(layerID_, shown_.id, storedColorRangeExpansion(v));
                  });
    } else if (form == ColorEditorForm::legacy) {
        addSlider(sliders, "Tolerance", 0, 300, "%.0f", 0, std::nullopt, [this] { return component().colorTolerance; },
                  [this](double v) { model_.setColorTolerance(layerID_, shown_.id, v); });
    } else {
        // Leaves before the shared Feather below, so the two sentences and the newer-version
        // notice stand without sliders.
        return;
    }
    // Reached by both the contribution and the legacy form, which is why Feather follows Widen or
    // Tolerance from a single call.
    addSlider(sliders, "Feather", 0, 100, "%.0f", 0, std::nullopt, [this] { return component().colorFeather; },
              [this](double v) { model_.setColorFeather(layerID_, shown_.id, v); });
}

void ColorRangeEditor::refresh()
{
    const MaskComponent& shown = component();
    // The film type is asked for on each refresh, so the form can change while the component
    // itself stays the same, for instance from the undetermined sentence to the controls.
    form_ = colorEditorForm(maskingPanelFilmType(model_), shown.rangeSemanticsVersion);
    if (builtForm_ != form_)
        buildForm(form_);
    const bool sentence =
        form_ == ColorEditorForm::blackAndWhiteSentence || form_ == ColorEditorForm::undeterminedSentence;
    const bool contributions = form_ == ColorEditorForm::contributions;
    const bool legacy = form_ == ColorEditorForm::legacy;
    sentence_->setVisible(sentence);
    // Forms other than the two sentences also set a text here, but the label is hidden for them,
    // so a two-way choice is enough.
    sentence_->setText(form_ == ColorEditorForm::blackAndWhiteSentence ? colorRangeBlackAndWhiteText
                                                                       : colorRangeUndeterminedText);
    notice_->setVisible(form_ == ColorEditorForm::newerVersion);
    pick_->setVisible(contributions || legacy);
    if (contributions || legacy)
        refreshPickButton(colorPickButton(picking(), contributions));

    // Zero outside the contribution form, so the loop below needs no check of its own and
    // showContributionRows then clears leftover rows.
    const std::size_t count = contributions ? countOf(shown.colorRangeContributions) : 0;
    countHeader_->setVisible(contributions && count > 0);
    countHeader_->setCount(count);
    std::vector<RowTexts> rows;
    for (std::size_t position = 0; position < count; ++position) {
        const brisane::MaskColorRangeContribution& each = (*shown.colorRangeContributions)[position];
        const std::string title = rangeContributionTitle(each.sourceGeometry, position);
        rows.push_back({each.id, title, colorContributionDetail(each.representatives.size(), each.baseRadius),
                        removeContributionLabel(title, false)});
    }
    showContributionRows(rows);

    // An empty contribution list and an empty legacy list share one note; the form decides its
    // wording below.
    const bool noLegacySamples = legacy && shown.colorSamples.empty();
    empty_->setVisible((contributions && count == 0) || noLegacySamples);
    empty_->setText(legacy ? "No color samples. This component selects nothing."
                           : "No colors sampled. This component selects nothing.");
    // Runs for other forms as well, where it finds no samples and removes the rows a legacy form
    // left behind.
    showLegacySamples();
    legacyClear_->setVisible(legacy && !shown.colorSamples.empty());
    for (SliderRow* row : sliders_)
        row->refresh();
}

// The legacy samples by id, in stored order; only a first-version range shows them.
void ColorRangeEditor::showLegacySamples()
{
    const MaskComponent& shown = component();
    // A named empty list lets the choice below bind a reference to either vector without copying
    // the samples. It has to live until the loop is done.
    const std::vector<brisane::MaskColorSample> none;
    const std::vector<brisane::MaskColorSample>& samples =
        form_ == ColorEditorForm::legacy ? shown.colorSamples : none;
    // Works as showContributionRows does: reused rows leave legacyRows_, and those still in it
    // after the loop belong to samples that are gone.
    std::map<brisane::Uuid, LegacyColorSampleRow*> kept;
    for (std::size_t position = 0; position < samples.size(); ++position) {
        const brisane::MaskColorSample& sample = samples[position];
        LegacyColorSampleRow* row = nullptr;
        if (auto found = legacyRows_.find(sample.id); found != legacyRows_.end()) {
            row = found->second;
            legacyRows_.erase(found);
        } else {
            const brisane::Uuid id = sample.id;
            row = new LegacyColorSampleRow([this, id] { model_.removeColorSample(layerID_, shown_.id, id); });
        }
        // Set on reused rows too, because both texts carry the position: when the first sample is
        // removed, the following rows keep their widgets but need new numbers.
        row->setTexts(legacyColorSampleText(position, sample), removeColorSampleLabel(position));
        if (legacyColumn_->indexOf(row) != int(position)) {
            legacyColumn_->removeWidget(row);
            legacyColumn_->insertWidget(int(position), row);
        }
        kept.emplace(sample.id, row);
    }
    // Hidden first and deleted later for the same reason as contribution rows: the press that
    // removed the sample may still be running inside the row.
    for (auto& [id, row] : legacyRows_) {
        legacyColumn_->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    legacyRows_ = std::move(kept);
}

// Taken from the layout, since the map orders its rows by sample id and not by stored position.
std::vector<LegacyColorSampleRow*> ColorRangeEditor::legacySampleRows() const
{
    std::vector<LegacyColorSampleRow*> ordered;
    for (int index = 0; index < legacyColumn_->count(); ++index)
        if (auto* row = qobject_cast<LegacyColorSampleRow*>(legacyColumn_->itemAt(index)->widget()))
            ordered.push_back(row);
    return ordered;
}

}  // namespace quessel
