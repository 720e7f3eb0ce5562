#pragma once

#include "Brisane/model/MaskCombineMode.h"
#include "Brisane/platform/Uuid.h"
#include "app/masking/ComponentEditorParts.h"

class QComboBox;
class QLabel;

namespace quessel {

// The combine-mode row that opens the editor of every component but a layer's first: a popup of
// Add, Intersect and Exclude showing the stored mode, with the mode's explanation as its tooltip
// and as the line below it. Choosing a mode writes it through the model; the popup and the line
// follow once the recipe holds it.
class CombineModeRow : public ComponentEditorPart {
    Q_OBJECT

public:
    explicit CombineModeRow(const ComponentEditorHost& host, QWidget* parent = nullptr);

    QComboBox& picker() const { return *picker_; }
    QLabel& explanation() const { return *explanation_; }
    void showComponent(const brisane::MaskLayer& layer, const brisane::MaskComponent& component, bool isFirst) override;

private:
    void choose(int index);

    WorkspaceModel& model_;
    QComboBox* picker_;
    QLabel* explanation_;
    brisane::Uuid layerID_;
    brisane::Uuid componentID_;
    brisane::MaskCombineMode storedMode_ = brisane::MaskCombineMode::add;
};

}  // namespace quessel
