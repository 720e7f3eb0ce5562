#pragma once

#include "Brisane/platform/Uuid.h"
#include "app/masking/ComponentEditorParts.h"

class QLabel;
class QPushButton;

namespace brisane {
struct MaskComponent;
struct MaskLayer;
}  // namespace brisane

namespace quessel {

class WorkspaceModel;

// The block of a people or object component in its editor: what the component selects, the
// button that chooses again (for people only while the layer holds two or more people
// components; otherwise the note that the mask is changed by selecting it), "Click-guided" for an
// object, and the notice of a stored selection that did not replay (followed as the model
// records replays).
class SemanticComponentBlock : public ComponentEditorPart {
public:
    SemanticComponentBlock(WorkspaceModel& model, QWidget* parent = nullptr);

    QLabel& summary() const { return *summary_; }
    QPushButton& changePeopleButton() const { return *changePeople_; }
    QLabel& selectToChangeNote() const { return *selectToChange_; }
    QLabel& replayNotice() const { return *notice_; }
    // Shows the component as stored now, in its layer.
    void showComponent(const brisane::MaskLayer& layer, const brisane::MaskComponent& component,
                       bool isFirst = false) override;

private:
    void showStoredComponent();

    WorkspaceModel& model_;
    brisane::Uuid layerID_;
    brisane::Uuid componentID_;
    QLabel* summary_;
    QPushButton* changePeople_;
    QLabel* selectToChange_;
    QPushButton* changeObject_;
    QLabel* clickGuided_;
    QLabel* notice_;
};

}  // namespace quessel
