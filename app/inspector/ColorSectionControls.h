#pragma once

#include <cstdint>
#include <optional>

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace quessel {

class ColorStartingPointMenu;
class ProgressSpinner;
class RecipeBinding;
class WhiteBalancePickerButton;
class WorkspaceModel;
enum class WorkspaceProperty : std::uint8_t;

// What the COLOR section shows above its sliders: the colour starting point menu; the white
// balance header row (the label, a spinner while sampling, the frame's eyedropper unless the
// eyedropper works for a mask, "Done" while the eyedropper is the active tool); the line naming
// the mask being sampled; and the model's white-balance message, amber for a failure. While the
// frame waits for a film base the menu and the eyedropper are held, "Done" and the texts are
// not. Follows the model by itself.
class ColorSectionControls : public QWidget {
    Q_OBJECT

public:
    ColorSectionControls(WorkspaceModel& model, const RecipeBinding& recipe, QWidget* parent = nullptr);

    void refresh();

    ColorStartingPointMenu& startingPointMenu() const { return *menu_; }
    ProgressSpinner& spinner() const { return *spinner_; }
    WhiteBalancePickerButton& eyedropper() const { return *eyedropper_; }
    QPushButton& doneButton() const { return *done_; }
    QLabel& maskLine() const { return *maskLine_; }
    QLabel& messageLine() const { return *message_; }

private:
    void modelPropertyChanged(WorkspaceProperty property);
    // The name of the mask layer the eyedropper works for, if it works for one that exists.
    std::optional<QString> sampledMaskName() const;

    WorkspaceModel& model_;
    const RecipeBinding& recipe_;
    ColorStartingPointMenu* menu_;
    ProgressSpinner* spinner_;
    WhiteBalancePickerButton* eyedropper_;
    QPushButton* done_;
    QLabel* maskLine_;
    QLabel* message_;
};

}  // namespace quessel
