#pragma once

#include <QWidget>

namespace quessel {

class BorderlessMenuButton;
class RecipeBinding;
class WorkspaceModel;

// The TONE section's Starting Point row: the label and a borderless menu whose label is the
// title of the recipe's current tone starting point. The menu offers the nine presets in order,
// a checkmark on the current one, and, only while the tone block is custom, a divider and an
// inert "Custom". Choosing a preset is the model's (one undo step of its own).
class ToneStartingPointRow : public QWidget {
    Q_OBJECT

public:
    ToneStartingPointRow(WorkspaceModel& model, const RecipeBinding& recipe, QWidget* parent = nullptr);

    // Shows the current starting point's title.
    void refresh();
    BorderlessMenuButton& menuButton() const { return *menu_; }

private:
    WorkspaceModel& model_;
    const RecipeBinding& recipe_;
    BorderlessMenuButton* menu_;
};

}  // namespace quessel
