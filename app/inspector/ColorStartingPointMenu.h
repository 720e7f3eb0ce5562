#pragma once

#include <QWidget>

namespace quessel {

class BorderlessMenuButton;
class RecipeBinding;
class WorkspaceModel;

// The COLOR section's Starting Point row: the label and a borderless menu whose label is the
// title of the recipe's current colour starting point. Entries: As Converted, a divider, the
// automatic points in their fixed order, a divider, "Pick Neutral…" (arms the frame's
// eyedropper), and only while custom a divider and an inert "Custom"; no checkmarks. The whole
// menu is disabled while a measurement or analysis runs, or while the host holds it.
class ColorStartingPointMenu : public QWidget {
    Q_OBJECT

public:
    ColorStartingPointMenu(WorkspaceModel& model, const RecipeBinding& recipe, QWidget* parent = nullptr);

    // Shows the current starting point and whether the menu can be used (`hostEnabled`: the
    // host lets it, e.g. the frame does not wait for a film base).
    void refresh(bool hostEnabled);
    BorderlessMenuButton& menuButton() const { return *menu_; }

private:
    WorkspaceModel& model_;
    const RecipeBinding& recipe_;
    BorderlessMenuButton* menu_;
};

}  // namespace quessel
