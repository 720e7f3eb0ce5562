/*
 * Builds the row of button and name field with its conflict line and suggestions, and keeps them
 * in step with the workspace model. Typing, a finished save attempt and the listed model
 * properties lead to refresh, which takes the first reason against saving from saveRefusal and
 * shows it. save asks saveRefusal again before it calls the model, then tells the outcome through
 * saveFinished. Apart from this, focus, show and hide events are mirrored into the model's
 * name-field flag, which has to be withdrawn when the form hides or goes away.
 */
#include "app/inspector/FilmBaseSaveForm.h"

#include <cmath>

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/inspector/FilmBaseSuggestionRow.h"
#include "app/viewkit/BoxedTextField.h"
#include "app/viewkit/InspectorMetrics.h"
#include "app/viewkit/RecipeBinding.h"
#include "app/viewkit/PaletteQt.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceProperty.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"

namespace quessel {

namespace {

const char* const saveHelp = "Saves the base you just picked so the whole roll can use it";

}  // namespace

// The widgets are made first, connected next and filled last, because rebuildSuggestions and
// refresh use the members without checking them.
FilmBaseSaveForm::FilmBaseSaveForm(WorkspaceModel& model, const RecipeBinding& recipe, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , recipe_(recipe)
{
    setObjectName("filmBaseSaveForm");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(inspectorPixels(4));

    auto* row = new QHBoxLayout;
    row->setSpacing(inspectorPixels(8));
    save_ = new QPushButton("Save Film Base");
    save_->setObjectName("saveFilmBaseButton");
    setInspectorFont(*save_, 10);
    auto* field = new BoxedTextField;
    field->setPadding(inspectorPixels(8), inspectorPixels(3));
    name_ = field;
    name_->setObjectName("filmBaseNameField");
    name_->setPlaceholderText("Film base name");
    name_->setAccessibleName("Film base name");
    setInspectorFont(*name_, 12);
    name_->setMinimumHeight(inspectorPixels(28));
    // QLineEdit has no signal for gaining or losing focus, so the form watches the field's events
    // instead.
    name_->installEventFilter(this);
    row->addWidget(save_);
    row->addWidget(name_, 1);
    column->addLayout(row);

    conflict_ = wrappedInspectorLabel(QString(), Palette::caution);
    conflict_->setObjectName("filmBaseNameConflict");
    column->addWidget(conflict_);

    suggestions_ = new QWidget;
    suggestions_->setObjectName("filmBaseNameSuggestions");
    suggestionRows_ = new QVBoxLayout(suggestions_);
    suggestionRows_->setContentsMargins(0, 0, 0, 0);
    suggestionRows_->setSpacing(inspectorPixels(2));
    column->addWidget(suggestions_);

    connect(save_, &QPushButton::clicked, this, &FilmBaseSaveForm::save);
    connect(name_, &QLineEdit::returnPressed, this, &FilmBaseSaveForm::save);
    // Text set by code raises this signal too: after setText or clear has changed the field,
    // suggestions, conflict line and tooltips follow without a further call.
    connect(name_, &QLineEdit::textChanged, this, [this] {
        rebuildSuggestions();
        refresh();
    });
    connect(&model_.notifier(), &WorkspaceModelNotifier::propertyChanged, this, &FilmBaseSaveForm::modelPropertyChanged);
    // No signal has come yet, so the first state is read here; both calls also hide the conflict
    // line and the list when there is nothing to show.
    rebuildSuggestions();
    refresh();
}

FilmBaseSaveForm::~FilmBaseSaveForm()
{
    // Only a true that this form itself told is withdrawn. Without the check, a form destroyed
    // without the focus would write false over whatever the flag holds by then.
    if (mirroredFocus_)
        model_.setFilmBaseNameFieldFocused(false);  // the field goes with the form
}

// The checks run from the frame's state down to the name, and the first that applies wins. With no
// sample and an empty field the answer is "Pick a film base first", not "Type a name for this film
// base".
std::optional<std::string> FilmBaseSaveForm::saveRefusal() const
{
    if (std::optional<std::string> busy = model_.filmBaseBusyReason())
        return busy;
    if (!recipe_.recipe().filmBaseSample)
        return "Pick a film base first";
    const WorkspaceModel::FilmBaseSelection selection = model_.activeFilmBaseSelection();
    if (selection.kind == WorkspaceModel::FilmBaseSelection::Kind::applied)
        return "This frame carries the saved base \"" + selection.name + "\". Re-pick locally to save a new one.";
    // Without an active job this check is passed over and the name checks still run.
    if (const brisane::NegativeConversionJob* active = model_.activeJob(); active && model_.filmTypeOnlyGuessed(*active))
        return "Auto guessed this frame's film type. Choose Black & White or Color Negative under Film type first";
    // Trimming serves this test alone: three blanks count as no name, but " Roll 5 " goes on to
    // the model with its blanks.
    if (name_->text().trimmed().isEmpty())
        return "Type a name for this film base";
    return model_.savedFilmBaseNameConflict(name_->text().toStdString(), std::nullopt);
}

void FilmBaseSaveForm::save()
{
    if (saveRefusal())
        return;  // Return in the field stays possible while the button is disabled
    const std::optional<std::string> refusal = model_.saveFilmBase(name_->text().toStdString());
    // Read after the save call, so that it is the notice the model holds once this attempt is
    // over.
    const std::optional<std::string>& notice = model_.filmBaseSaveNotice();
    // After a refusal the typed name stays, so that it can be corrected and tried again.
    if (!refusal)
        name_->clear();
    Q_EMIT saveFinished(refusal ? QString::fromStdString(*refusal) : QString(),
                        notice ? QString::fromStdString(*notice) : QString());
    // A refused save leaves the text as it was and so raises no textChanged; this call brings
    // button and tooltips up to date in that case.
    refresh();
}

void FilmBaseSaveForm::clearDraft()
{
    // Goes through textChanged like typing does; on a field that is already empty nothing happens.
    name_->clear();
}

void FilmBaseSaveForm::refresh()
{
    const std::optional<std::string> refusal = saveRefusal();
    const QString tip = refusal ? QString::fromStdString(*refusal) : QString(saveHelp);
    save_->setEnabled(!refusal);
    save_->setToolTip(tip);
    name_->setToolTip(tip);
    name_->setAccessibleDescription(tip);
    // Only the busy reason locks the field. Were it locked for each refusal, nobody could type the
    // name that an empty field is refused for.
    name_->setEnabled(!model_.filmBaseBusyReason());

    // Asked apart from saveRefusal, which may stop at an earlier reason: without a sample the
    // tooltip says "Pick a film base first" while this line can already tell that the name is
    // taken.
    const std::optional<std::string> conflict = model_.savedFilmBaseNameConflict(name_->text().toStdString(), std::nullopt);
    conflict_->setVisible(conflict.has_value());
    conflict_->setText(conflict ? QString::fromStdString(*conflict) : QString());
}

void FilmBaseSaveForm::rebuildSuggestions()
{
    // takeAt hands the item over and a layout item does not own its widget, so both are deleted
    // here; the loop ends when the layout returns null.
    while (QLayoutItem* item = suggestionRows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const std::vector<WorkspaceModel::FilmBaseNameSuggestion> found =
        model_.filmBaseNameSuggestions(name_->text().toStdString());
    for (const WorkspaceModel::FilmBaseNameSuggestion& suggestion : found) {
        const QString name = QString::fromStdString(suggestion.name);
        auto* row = new FilmBaseSuggestionRow(name, suggestion.isColor);
        // The lambda keeps its own copy of the name, because the list of suggestions is gone by
        // the time a row is clicked.
        connect(row, &QPushButton::clicked, this, [this, name] { name_->setText(name); });
        suggestionRows_->addWidget(row);
    }
    // A hidden list takes no room in the column, so the form closes up when nothing matches.
    suggestions_->setVisible(!found.empty());
}

// The suggestions depend on the typed text and the saved bases alone, so only the saved-base
// properties rebuild them. The others change what saveRefusal or the busy reason may answer, for
// which refresh is enough.
void FilmBaseSaveForm::modelPropertyChanged(WorkspaceProperty property)
{
    switch (property) {
    case WorkspaceProperty::activeTool:
        // The model clears its flag after announcing the tool: the field's focus is told after that.
        QMetaObject::invokeMethod(this, &FilmBaseSaveForm::mirrorFocus, Qt::QueuedConnection);
        refresh();
        break;
    case WorkspaceProperty::savedFilmBases:
    case WorkspaceProperty::savedFilmBasesNewestFirst:
        rebuildSuggestions();
        refresh();
        break;
    case WorkspaceProperty::activeJobID:
    case WorkspaceProperty::jobs:
    case WorkspaceProperty::analyses:
    case WorkspaceProperty::appliedFilmBaseByJobID:
    case WorkspaceProperty::filmBaseApplyProgress:
    case WorkspaceProperty::activeExportOperationCount:
    case WorkspaceProperty::deferredTerminationRequested:
        refresh();
        break;
    default:
        break;
    }
}

// Only listens: the answer comes from the base class, so the field still gets its focus events.
bool FilmBaseSaveForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == name_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        mirrorFocus();  // the event has not reached the field yet: read its focus afterwards
    return QWidget::eventFilter(watched, event);
}

void FilmBaseSaveForm::mirrorFocus()
{
    // Both must hold, since the flag stands for a field that is on screen. mirroredFocus_ notes
    // what was told, for the destructor.
    const bool focused = isVisible() && name_->hasFocus();
    mirroredFocus_ = focused;
    model_.setFilmBaseNameFieldFocused(focused);
}

void FilmBaseSaveForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Showing the form need not bring a focus event with it, so the field's state is read once
    // here.
    mirrorFocus();
}

void FilmBaseSaveForm::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // False is written outright, whatever the field says of its own focus; with the note reset as
    // well, the destructor has nothing left to withdraw.
    mirroredFocus_ = false;
    model_.setFilmBaseNameFieldFocused(false);
}

}  // namespace quessel
