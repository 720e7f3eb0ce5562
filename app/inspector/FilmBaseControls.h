#pragma once

#include <cstdint>
#include <optional>

#include <QString>
#include <QWidget>

#include "Brisane/platform/Uuid.h"

class QLabel;
class QPushButton;

namespace quessel {

class ConversionMenuRow;

// What the person has typed into the save form and what the last save told them: carried over to
// film-base controls made anew for the same frame (a change of text size makes the sections
// again).
struct FilmBaseFormState {
    std::optional<brisane::Uuid> frame;  // the frame it belongs to
    QString draft;
    int cursor = 0;
    bool focused = false;
    QString refusal;
    QString notice;
};

class FilmBaseSaveForm;
class RecipeBinding;
class WorkspaceModel;
enum class WorkspaceProperty : std::uint8_t;

// The film-base group of the Conversion section: the Film base pop-up (None, or a saved base
// applied to this frame alone, newest first; a base of the other film type than the frame is set
// to cannot be chosen), "Apply to Selected Images…" (opens the apply sheet), the save form (FilmBaseSaveForm), the readout of
// what the active frame carries ("Film base: Automatic", or the sample's values in the negative
// colour space), the buttons Pick Film Base (Pick Again once there is a sample), Clear Sample and,
// while the film-base tool is active, Done; and the message lines: the last save's refusal (in
// the caution colour), its notice, and the model's film-base message. Pick and Clear follow the
// model's busy reason, which then is their tooltip; so does the pop-up. "Stop Applying" shows
// while an apply runs. Another active frame empties the save form's draft and both save lines.
// Follows the model by itself.
class FilmBaseControls : public QWidget {
    Q_OBJECT

public:
    FilmBaseControls(WorkspaceModel& model, const RecipeBinding& recipe, QWidget* parent = nullptr);

    void refresh();

    QLabel& readoutTitle() const { return *readoutTitle_; }
    QLabel& readoutValues() const { return *readoutValues_; }
    QPushButton& pickButton() const { return *pick_; }
    QPushButton& clearButton() const { return *clear_; }
    QPushButton& doneButton() const { return *done_; }
    QLabel& messageLine() const { return *message_; }
    ConversionMenuRow& filmBaseRow() const { return *filmBaseRow_; }
    QPushButton& stopApplyingButton() const { return *stopApplying_; }
    // "Apply to Selected Images…": opens the apply sheet without a seed.
    QPushButton& applyToSelectedButton() const { return *applyToSelected_; }
    FilmBaseSaveForm& saveForm() const { return *saveForm_; }
    QLabel& libraryRefusalLine() const { return *libraryRefusal_; }
    QLabel& librarySaveNoticeLine() const { return *librarySaveNotice_; }
    // Empties the lines of the last save (a choice of film base does too).
    void clearLibraryLines();
    FilmBaseFormState formState() const;
    // Fills the form and the lines of the last save in again, the name field focused as it was;
    // nothing when the state belongs to another frame than the one shown.
    void restoreFormState(const FilmBaseFormState& state);

private:
    void modelPropertyChanged(WorkspaceProperty property);
    void showSaveOutcome(const QString& refusal, const QString& notice);
    void resetSaveFormForAnotherFrame();
    void buildFilmBaseRow();
    void chooseFilmBase(const std::optional<brisane::Uuid>& base);
    void refreshFilmBaseRow();
    void openApplySheet();

    WorkspaceModel& model_;
    const RecipeBinding& recipe_;
    QLabel* readoutTitle_;
    QLabel* readoutValues_;
    QPushButton* pick_;
    QPushButton* clear_;
    QPushButton* done_;
    QLabel* message_;
    ConversionMenuRow* filmBaseRow_;
    QPushButton* stopApplying_;
    QPushButton* applyToSelected_;
    FilmBaseSaveForm* saveForm_;
    QLabel* libraryRefusal_;
    QLabel* librarySaveNotice_;
    std::optional<brisane::Uuid> shownFrame_;  // the frame the save form's state belongs to
};

}  // namespace quessel
