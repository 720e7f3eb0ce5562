/*
 * Lets the user pick, clear, choose, save and apply film bases, and shows what the active frame
 * carries. Actions go to the model, and its notices return through modelPropertyChanged to
 * refresh, which rewrites the readout, the buttons, the menu row and the sample message. The save
 * form's draft and the two library lines live in the widgets alone, so refresh leaves them as they
 * are. They belong to shownFrame_ and are dropped when another frame becomes active; formState and
 * restoreFormState carry them over to newly built controls.
 */
#include "app/inspector/FilmBaseControls.h"

#include <cmath>

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "Brisane/analysis/FilmBaseSampleConversions.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/platform/NumberFormat.h"
#include "app/inspector/ConversionMenuRow.h"
#include "app/inspector/FilmBaseSaveForm.h"
#include "app/viewkit/InspectorMetrics.h"
#include "app/viewkit/RecipeBinding.h"
#include "app/viewkit/LiteralTitle.h"
#include "app/viewkit/PaletteQt.h"
#include "app/viewkit/TabularDigitsLabel.h"
#include "app/viewkit/WrappedLabel.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceProperty.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"
#include "app/workspace/adjustments/SavedFilmBaseMenuTexts.h"
#include "app/workspace/adjustments/SavedFilmBaseProvenance.h"
#include "app/workspace/persistence/SavedFilmBase.h"

namespace quessel {

namespace {

const char* const pickHelp = "Draw over clear unexposed film to refine the automatic film-base estimate";
const char* const clearHelp = "Remove the manual film-base sample and restore automatic estimation";
const char* const noneHint = "Clear this frame's film base and return to automatic estimation.";
const char* const applyToSelectedHelp = "Choose frames and apply a saved base to all of them (opens the checklist dialog)";
const char* const applyToSelectedEmptyHelp = "Save a film base first. Then it can be applied to the rest of the roll.";
const char* const stopHelp =
    "Stops the batch after the frame in progress. Frames already applied keep the base; the summary says how far it got.";

using Selection = WorkspaceModel::FilmBaseSelection;

// Names the applied base, or says where the frame's base came from; a frame without one falls
// through to "None".
QString filmBaseRowValue(const Selection& selection)
{
    switch (selection.kind) {
    case Selection::Kind::applied: return QString::fromStdString(selection.name);
    case Selection::Kind::manualPick: return QStringLiteral("Manual pick");
    case Selection::Kind::none: break;
    }
    return QStringLiteral("None");
}

// The reason or the invitation, then what the frame carries.
QString filmBaseRowHelp(const std::optional<std::string>& busy, const Selection& selection)
{
    // The full stop is added here, so the model's busy reason is expected without one. For a free
    // frame carrying a base named "Roll 1", the invitation is followed by: This frame carries the
    // saved base "Roll 1".
    std::string help = busy ? *busy + "." : "Apply a saved film base to this picture. One Ctrl+Z takes it back.";
    if (selection.kind == Selection::Kind::applied)
        help += " This frame carries the saved base \"" + selection.name + "\".";
    else if (selection.kind == Selection::Kind::manualPick)
        help += " This frame carries a film base picked here, not one from the library.";
    return QString::fromStdString(help);
}

// A line of the group in its font and colour: a plain, a wrapped or a tabular-digits label.
QLabel* styledLine(QLabel* label)
{
    // Names and messages can hold text that looks like markup; plain text shows it letter for
    // letter, where a label's default setting could render it.
    label->setTextFormat(Qt::PlainText);
    setInspectorFont(*label, 10);
    setTextColour(*label, Palette::labelText);
    return label;
}

QLabel* line(bool wraps)
{
    return styledLine(wraps ? new WrappedLabel : new QLabel);
}

QPushButton* button(const char* title, const char* name)
{
    auto* made = new QPushButton(literalTitle(title));
    made->setObjectName(name);
    setInspectorFont(*made, 10);
    return made;
}

// "R 0.123  G 0.456  B 0.789": two blanks between the channels, three decimals.
QString channelValues(const brisane::FilmBaseSample& sample)
{
    const std::array<double, 3> values = brisane::negativeColorSpaceValues(sample);
    return QString::fromStdString("R " + brisane::formatFixed(values[0], 3) + "  G " + brisane::formatFixed(values[1], 3)
                                  + "  B " + brisane::formatFixed(values[2], 3));
}

}  // namespace

FilmBaseControls::FilmBaseControls(WorkspaceModel& model, const RecipeBinding& recipe, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , recipe_(recipe)
{
    setObjectName("filmBaseControls");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(inspectorPixels(6));

    buildFilmBaseRow();
    column->addWidget(filmBaseRow_);
    applyToSelected_ = button("Apply to Selected Images…", "applyFilmBaseToSelectedButton");
    column->addWidget(applyToSelected_, 0, Qt::AlignLeft);
    connect(applyToSelected_, &QPushButton::clicked, this, &FilmBaseControls::openApplySheet);
    saveForm_ = new FilmBaseSaveForm(model_, recipe_);
    column->addWidget(saveForm_);

    auto* readout = new QVBoxLayout;
    readout->setSpacing(inspectorPixels(2));
    readoutTitle_ = line(false);
    // The values in the system font with digits of equal width, so the channels stay in place
    // from one sample to the next.
    readoutValues_ = styledLine(new TabularDigitsLabel);
    readout->addWidget(readoutTitle_);
    readout->addWidget(readoutValues_);
    column->addLayout(readout);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(inspectorPixels(8));
    pick_ = button("Pick Film Base", "pickFilmBaseButton");
    clear_ = button("Clear Sample", "clearFilmBaseSampleButton");
    done_ = button("Done", "filmBaseDoneButton");
    done_->setToolTip("Leave film-base sampling (Esc)");
    buttons->addWidget(pick_);
    buttons->addWidget(clear_);
    buttons->addWidget(done_);
    buttons->addStretch(1);
    column->addLayout(buttons);

    libraryRefusal_ = line(true);
    libraryRefusal_->setObjectName("filmBaseLibraryRefusal");
    setTextColour(*libraryRefusal_, Palette::caution);
    // The two library lines start hidden here because refresh does not touch them; only
    // showSaveOutcome changes them afterwards. The sample message below needs no such call, as
    // refresh sets its visibility.
    libraryRefusal_->hide();
    column->addWidget(libraryRefusal_);
    librarySaveNotice_ = line(true);
    librarySaveNotice_->setObjectName("filmBaseLibrarySaveNotice");
    librarySaveNotice_->hide();
    column->addWidget(librarySaveNotice_);
    message_ = line(true);
    message_->setObjectName("filmBaseSampleMessage");
    column->addWidget(message_);
    stopApplying_ = button("Stop Applying", "stopApplyingFilmBaseButton");
    stopApplying_->setToolTip(stopHelp);
    column->addWidget(stopApplying_, 0, Qt::AlignLeft);
    connect(stopApplying_, &QPushButton::clicked, this, [this] { model_.cancelFilmBaseApply(); });
    // Records the frame the empty form belongs to, so that a later notice naming the same frame
    // does not clear a draft.
    shownFrame_ = model_.activeJobID();

    connect(pick_, &QPushButton::clicked, this, [this] { model_.setActiveTool(WorkspaceModel::Tool::filmBase); });
    connect(clear_, &QPushButton::clicked, this, [this] { model_.restoreAutomaticFilmBase(); });
    // The tool-change handling runs on every assignment, also when no tool was active.
    connect(done_, &QPushButton::clicked, this, [this] { model_.setActiveTool(std::nullopt); });
    connect(saveForm_, &FilmBaseSaveForm::saveFinished, this, &FilmBaseControls::showSaveOutcome);
    connect(&model_.notifier(), &WorkspaceModelNotifier::propertyChanged, this, &FilmBaseControls::modelPropertyChanged);
    // Has to come after all the widgets are made, since refresh writes to them without checking
    // for null.
    refresh();
}

// The two callbacks share one list of ids. Opening the menu fills it along with the items, and a
// choice looks its index up in it, so the choice means the base that was shown even if the library
// has changed since the menu opened.
void FilmBaseControls::buildFilmBaseRow()
{
    filmBaseRow_ = new ConversionMenuRow("Film base", {});
    filmBaseRow_->setObjectName("filmBaseRow");
    // The options are read from the model each time the menu opens: None, then the saved bases
    // newest first.
    auto options = std::make_shared<std::vector<std::optional<brisane::Uuid>>>();
    filmBaseRow_->setItems(
        [this, options] {
            const Selection selection = model_.activeFilmBaseSelection();
            const brisane::FilmType frameType = recipe_.recipe().filmType;
            std::vector<ConversionMenuItem> items{{"None", true, noneHint, selection.kind == Selection::Kind::none}};
            // Drops the ids from the last opening and puts "no base" at index 0, to match the None
            // item. Each base then adds one entry to both lists: with bases A and B, index 2 is B
            // in either. An item added to one list alone would shift the choices.
            options->assign(1, std::nullopt);
            for (const SavedFilmBase& base : model_.savedFilmBasesNewestFirst()) {
                // A mismatch note turns the entry off and takes the place of the provenance as its
                // help, so the user can read why this base does not fit the frame's film type.
                const std::optional<std::string> note = filmBaseMismatchNote(base.fenceFilmType, frameType);
                const bool chosen = selection.kind == Selection::Kind::applied && selection.baseID == base.id;
                items.push_back({QString::fromStdString(savedFilmBaseMenuTitle(base)), !note,
                                 QString::fromStdString(note ? *note : provenanceDescription(base)), chosen});
                options->push_back(base.id);
            }
            return items;
        },
        [this, options](std::size_t index) {
            // An index beyond the list, which is empty until the menu has first been filled, is
            // ignored.
            if (index < options->size())
                chooseFilmBase((*options)[index]);
        });
}

// An empty base means None. The outcome of an earlier save is cleared first, even if the choice
// turns out to change nothing.
void FilmBaseControls::chooseFilmBase(const std::optional<brisane::Uuid>& base)
{
    clearLibraryLines();
    const Selection selection = model_.activeFilmBaseSelection();
    if (!base) {
        // Choosing None on a frame that has no base makes no call to the model, so nothing is
        // edited.
        if (selection.kind != Selection::Kind::none)
            model_.restoreAutomaticFilmBase();
        return;
    }
    // Only an applied base with the same id ends here. A frame with a manual pick goes on, and the
    // saved base is applied to it.
    if (selection.kind == Selection::Kind::applied && selection.baseID == *base)
        return;  // the frame carries it already
    // Without an active frame there is nothing to apply the base to, and the choice has no effect.
    if (const std::optional<brisane::Uuid>& active = model_.activeJobID())
        model_.applySavedFilmBase(*base, {*active}, true);
}

void FilmBaseControls::openApplySheet()
{
    clearLibraryLines();
    // The seed is removed before the dialog is presented, so whatever reacts to the presentation
    // no longer finds it.
    if (model_.filmBaseApplySheetSeed())
        model_.setFilmBaseApplySheetSeed(std::nullopt);  // this entry checks the selection
    model_.setFilmBaseApplySheetPresented(true);
}

// While the model is busy the row is off and its help begins with the reason. The same text serves
// as tooltip and as accessible description, so a screen reader gets it too.
void FilmBaseControls::refreshFilmBaseRow()
{
    const Selection selection = model_.activeFilmBaseSelection();
    const std::optional<std::string> busy = model_.filmBaseBusyReason();
    filmBaseRow_->setValueText(filmBaseRowValue(selection));
    filmBaseRow_->setEnabled(!busy);
    const QString help = filmBaseRowHelp(busy, selection);
    filmBaseRow_->face().setToolTip(help);
    filmBaseRow_->face().setAccessibleDescription(help);
}

// Sets both lines on every call, so a new outcome replaces the whole of the last one. An empty
// string hides its line, which is how clearLibraryLines works.
void FilmBaseControls::showSaveOutcome(const QString& refusal, const QString& notice)
{
    libraryRefusal_->setText(refusal);
    libraryRefusal_->setVisible(!refusal.isEmpty());
    librarySaveNotice_->setText(notice);
    librarySaveNotice_->setVisible(!notice.isEmpty());
}

void FilmBaseControls::clearLibraryLines()
{
    showSaveOutcome(QString(), QString());
}

// Captures what refresh could not rebuild from the model. A library line is saved only if it is
// not hidden itself: isVisibleTo(this) gives the right answer even while the whole panel is off
// screen, where isVisible would be false.
FilmBaseFormState FilmBaseControls::formState() const
{
    const QLineEdit& field = saveForm_->nameField();
    // The field's place as its window's focus: the window is not active while the Settings
    // window changes the text size.
    return {shownFrame_,
            field.text(),
            field.cursorPosition(),
            field.window()->focusWidget() == &field,
            libraryRefusal_->isVisibleTo(this) ? libraryRefusal_->text() : QString(),
            librarySaveNotice_->isVisibleTo(this) ? librarySaveNotice_->text() : QString()};
}

void FilmBaseControls::restoreFormState(const FilmBaseFormState& state)
{
    // A state taken for another frame is dropped whole, so a draft cannot turn up under the wrong
    // picture.
    if (state.frame != shownFrame_)
        return;
    QLineEdit& field = saveForm_->nameField();
    // The text goes in before the cursor, because setText moves the cursor to the end and a
    // position is limited to the text's length.
    field.setText(state.draft);
    field.setCursorPosition(state.cursor);
    // The field is the context of the queued call, so the call is dropped if the field is
    // destroyed before it runs.
    if (state.focused) {
        // Once the new controls are shown: a hidden field takes no focus.
        QMetaObject::invokeMethod(
            &field, [&field] { field.setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
    }
    showSaveOutcome(state.refusal, state.notice);
}

// Compares the ids because a notice alone does not prove that the frame changed. If it is still
// the same one, the typed name and the library lines stay.
void FilmBaseControls::resetSaveFormForAnotherFrame()
{
    if (model_.activeJobID() == shownFrame_)
        return;
    shownFrame_ = model_.activeJobID();
    saveForm_->clearDraft();
    clearLibraryLines();
}

// A change of frame also clears the form, before refresh fills the rest. The other properties only
// refresh, so an edit to the frame or a running batch does not cost the user a half-typed name.
void FilmBaseControls::modelPropertyChanged(WorkspaceProperty property)
{
    switch (property) {
    case WorkspaceProperty::activeJobID:
        resetSaveFormForAnotherFrame();
        refresh();
        break;
    case WorkspaceProperty::jobs:
    case WorkspaceProperty::activeTool:
    case WorkspaceProperty::savedFilmBases:
    case WorkspaceProperty::appliedFilmBaseByJobID:
    case WorkspaceProperty::filmBaseSampleMessage:
    case WorkspaceProperty::filmBaseSampleMessageIsError:
    case WorkspaceProperty::filmBaseApplyProgress:
    case WorkspaceProperty::activeExportOperationCount:
    case WorkspaceProperty::deferredTerminationRequested:
        refresh();
        break;
    default:
        break;
    }
}

// Reads the sample from the recipe and the rest from the model, and can run at any time after
// construction. It leaves the save form and the library lines alone.
void FilmBaseControls::refresh()
{
    const std::optional<brisane::FilmBaseSample>& sample = recipe_.recipe().filmBaseSample;
    if (sample) {
        readoutTitle_->setText("Film base: Manual, Auto-anchored");
        readoutValues_->setText(channelValues(*sample));
    } else {
        readoutTitle_->setText("Film base: Automatic");
    }
    readoutValues_->setVisible(sample.has_value());

    // One busy reason turns off picking, clearing and applying, and becomes their tooltip. Done
    // and Stop Applying are left out, so the tool can still be left and a running batch can still
    // be stopped.
    const std::optional<std::string> busy = model_.filmBaseBusyReason();
    const QString busyText = busy ? QString::fromStdString(*busy) : QString();
    pick_->setText(sample ? "Pick Again" : "Pick Film Base");
    pick_->setEnabled(!busy);
    pick_->setToolTip(busy ? busyText : pickHelp);
    // Clearing needs a manual sample as well as a free model; without a sample the button is off
    // but keeps its usual help.
    clear_->setEnabled(sample && !busy);
    clear_->setToolTip(busy ? busyText : clearHelp);
    done_->setVisible(model_.activeTool() == WorkspaceModel::Tool::filmBase);
    stopApplying_->setVisible(model_.filmBaseApplyProgress().has_value());
    const bool saved = !model_.savedFilmBases().empty();
    applyToSelected_->setEnabled(saved && !busy);
    // The busy reason comes first, then the hint to save a base while the library is empty, and
    // only then the normal help.
    applyToSelected_->setToolTip(busy ? busyText : saved ? applyToSelectedHelp : applyToSelectedEmptyHelp);
    refreshFilmBaseRow();

    const std::optional<std::string>& message = model_.filmBaseSampleMessage();
    message_->setVisible(message.has_value());
    // Text and colour are set only for a message that exists; otherwise the label is hidden and
    // its old text does not matter. Errors take the caution colour, and the next ordinary message
    // sets the label colour again.
    if (message) {
        message_->setText(QString::fromStdString(*message));
        setTextColour(*message_, model_.filmBaseSampleMessageIsError() ? Palette::caution : Palette::labelText);
    }
}

}  // namespace quessel
