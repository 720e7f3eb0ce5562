#pragma once

#include <cstdint>

#include <QWidget>

class QLabel;
class QPushButton;

namespace quessel {

class RecipeBinding;
class WorkspaceModel;
enum class WorkspaceProperty : std::uint8_t;

// The film-base group of the Conversion section as far as picking goes: the readout of what the
// active frame carries ("Film base: Automatic", or the sample's values in the negative colour
// space), the buttons Pick Film Base (Pick Again once there is a sample), Clear Sample and, while
// the film-base tool is active, Done; and the model's film-base message line. Pick and Clear
// follow the model's busy reason, which then is their tooltip. Follows the model by itself.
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

private:
    void modelPropertyChanged(WorkspaceProperty property);

    WorkspaceModel& model_;
    const RecipeBinding& recipe_;
    QLabel* readoutTitle_;
    QLabel* readoutValues_;
    QPushButton* pick_;
    QPushButton* clear_;
    QPushButton* done_;
    QLabel* message_;
};

}  // namespace quessel
