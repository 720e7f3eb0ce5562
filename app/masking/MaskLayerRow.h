#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QFrame>

#include "Brisane/platform/Uuid.h"
#include "app/masking/MaskingPanelRules.h"
#include "app/viewkit/LineLimitedLabel.h"

class QLabel;
class QMenu;

namespace brisane {
struct MaskLayer;
}  // namespace brisane

namespace quessel {

class HoverIconButton;
class WorkspaceModel;

// What a row asks of the masking panel that holds it.
struct MaskRowHost {
    // Runs a model call that may create a component, then opens the new (or in-use) one.
    std::function<void(const std::function<void()>&)> openNewComponentAround;
    // The next components that appear open nothing (Duplicate).
    std::function<void()> suppressNextComponentBirth;
    // Opens the Rename Mask dialog for the layer with its name filled in.
    std::function<void(const brisane::Uuid&, const std::string&)> beginRename;
};

// One row of the masking panel's layer list, kept for its entry id while the layer stays at its
// index: the show/hide eye, the layer's name (two lines at most, plain text, the second ending in
// "…" when it needs more), the inverted badge, Refine with Brush and delete, on a rounded face
// that is teal while its layer is the selected one. A click elsewhere on the row selects the
// layer; its context menu is the layer menu (combine submenus, Invert, Duplicate, Rename…, Reset
// Adjustments, Delete).
class MaskLayerRow : public QFrame {
    Q_OBJECT

public:
    MaskLayerRow(WorkspaceModel& model, MaskRowHost host, std::string entryID, double textScale,
                 QWidget* parent = nullptr);
    ~MaskLayerRow() override;

    const std::string& entryID() const { return entryID_; }
    // A row left over by entries that went serves a new entry (another frame's layers).
    void setEntryID(std::string entryID) { entryID_ = std::move(entryID); }
    const brisane::Uuid& layerID() const { return layerID_; }
    bool isHighlighted() const { return highlighted_; }
    LineLimitedLabel& nameLabel() const { return *name_; }
    HoverIconButton& eyeButton() const { return *eye_; }
    QLabel& invertedBadge() const { return *badge_; }
    HoverIconButton& refineButton() const { return *refine_; }
    HoverIconButton& deleteButton() const { return *delete_; }
    // Shows the layer as it is now.
    void setLayer(const brisane::MaskLayer& layer, bool highlighted, bool brushActive, const BrushRefineLabels& refine);
    // The layer menu, made from the layer as it is now.
    std::unique_ptr<QMenu> makeLayerMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void fillCombineMenu(QMenu& menu, int mode);

    WorkspaceModel& model_;
    MaskRowHost host_;
    std::string entryID_;
    brisane::Uuid layerID_;
    std::string layerName_;
    bool enabled_ = true;
    bool inverted_ = false;
    bool resettable_ = false;
    bool highlighted_ = false;
    HoverIconButton* eye_;
    LineLimitedLabel* name_;
    QLabel* badge_;
    HoverIconButton* refine_;
    HoverIconButton* delete_;
};

}  // namespace quessel
