#pragma once

#include <optional>
#include <vector>

#include "Brisane/model/MaskKind.h"
#include "Brisane/platform/Uuid.h"
#include "app/masking/ComponentEditorParts.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace brisane {
struct MaskComponent;
}  // namespace brisane

namespace quessel {

class WorkspaceModel;

// The classes a land, water, vegetation or built-environment component includes: "Includes" with
// "All" while some class of the family is left out, a two-column checklist in the family's order
// ticked from the stored tokens, and the note under it (nothing ticked, the detector's reason,
// or the family not found in the image). A tick asks the model to flip that class and then shows
// what the model stored, also when it refused. The note follows the model's segmentation outcomes.
class SceneClassPicker : public ComponentEditorPart {
public:
    SceneClassPicker(WorkspaceModel& model, QWidget* parent = nullptr);

    QPushButton& allButton() const { return *all_; }
    // The family's checkboxes in table order.
    const std::vector<QCheckBox*>& classBoxes() const { return boxes_; }
    QLabel& footer() const { return *footer_; }
    // Shows the component as stored now; a component of another family rebuilds the list.
    void showComponent(const brisane::MaskLayer& layer, const brisane::MaskComponent& component,
                       bool isFirst = false) override;
    void showComponent(const brisane::Uuid& layer, const brisane::MaskComponent& component);

private:
    void rebuildBoxes(brisane::MaskKind kind);
    void toggle(int index);
    void showStoredComponent();

    WorkspaceModel& model_;
    brisane::Uuid layerID_;
    brisane::Uuid componentID_;
    std::optional<brisane::MaskKind> kind_;
    QLabel* includes_;
    QPushButton* all_;
    QWidget* grid_;
    std::vector<QCheckBox*> boxes_;
    QLabel* footer_;
};

}  // namespace quessel
