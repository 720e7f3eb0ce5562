#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace quessel {

class RecipeBinding;
class WorkspaceModel;
enum class WorkspaceProperty : std::uint8_t;

// The form of the film-base group that saves the active frame's sample into the library under a
// name: "Save Film Base" and the name field, the taken-name line, and up to five saved names that
// match what is typed (a click fills the field, nothing more). Saving is refused beforehand with
// the reason as tooltip; Return in the field saves only when nothing refuses. Each save attempt
// is told through saveFinished with the model's refusal and notice. The model's
// filmBaseNameFieldFocused follows the field's focus while the form is on screen, so that the
// bracket keys and the edit commands reach the field; it is false while the form is not shown.
class FilmBaseSaveForm : public QWidget {
    Q_OBJECT

public:
    FilmBaseSaveForm(WorkspaceModel& model, const RecipeBinding& recipe, QWidget* parent = nullptr);
    ~FilmBaseSaveForm() override;

    // Why saving is not possible now (these texts end without a full stop); none when it is.
    std::optional<std::string> saveRefusal() const;
    // The save action of the button and of Return: nothing while saving is refused.
    void save();
    // Another frame is active: the draft goes.
    void clearDraft();
    void refresh();

    QPushButton& saveButton() const { return *save_; }
    QLineEdit& nameField() const { return *name_; }
    QLabel& conflictLine() const { return *conflict_; }
    QWidget& suggestionList() const { return *suggestions_; }

Q_SIGNALS:
    // After every save attempt that reached the model: its refusal or failure (empty when
    // saved) and the model's save notice (empty when none).
    void saveFinished(const QString& refusal, const QString& notice);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void modelPropertyChanged(WorkspaceProperty property);
    void mirrorFocus();
    void rebuildSuggestions();

    WorkspaceModel& model_;
    const RecipeBinding& recipe_;
    QPushButton* save_;
    QLineEdit* name_;
    QLabel* conflict_;
    QWidget* suggestions_;
    QVBoxLayout* suggestionRows_;
    bool mirroredFocus_ = false;  // what this form last told the model
};

}  // namespace quessel
