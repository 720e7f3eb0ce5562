#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "Brisane/model/MaskKind.h"
#include "Brisane/platform/Uuid.h"
#include "app/masking/ComponentBirth.h"
#include "app/masking/ComponentEditorParts.h"

class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace quessel {

class BorderlessMenuButton;
class MaskComponentList;
class InspectorContext;
class MaskAdjustmentsPanel;
class MaskLayerRow;
class MaskRenameDialog;
class PeopleObjectSelectionPanel;
class PreferencesStore;
class WorkspaceModel;
enum class WorkspaceProperty : std::uint8_t;

// The inspector's content while the mask tool is active: the "MASKING" header with its add menu,
// the line saying that only the selected mask is adjusted, the overlay boxes, the guidance while
// the frame has no mask, the place of the people and object panel, the layer list (the last
// layer on top; rows kept by entry id, so a row lives on while its layer stays at its index),
// Clear All Masks, the notices of a segmentation that found nothing, and the place of the
// selected layer's components and adjustments. It is made when the mask tool is entered and
// destroyed when it is left, so its own state (the open component entry) starts afresh; one
// made anew for a change of text size carries it over. It updates in place from the model's
// changes.
class MaskingSection : public QWidget {
    Q_OBJECT

public:
    // With the inspector's context and preferences the selected layer's adjustments show below
    // its components (the context names the layer the value boxes edit; the preferences hold the
    // curve editors' shared channel).
    MaskingSection(WorkspaceModel& model, double textScale, InspectorContext* context = nullptr,
                   PreferencesStore* defaults = nullptr, QWidget* parent = nullptr);

    BorderlessMenuButton& addButton() const { return *add_; }
    // The add menu's entries as they are now (made afresh, as opening does).
    QMenu& rebuildAddMenu();
    QWidget& overlayBlock() const { return *overlayBlock_; }
    QCheckBox& overlayBox() const { return *overlayBox_; }
    QCheckBox& mapBox() const { return *mapBox_; }
    QLabel& guidance() const { return *guidance_; }
    QScrollArea& layerList() const { return *list_; }
    QPushButton& clearAllButton() const { return *clearAll_; }
    // The rows top to bottom.
    std::vector<MaskLayerRow*> rows() const;
    // The people and object panel.
    PeopleObjectSelectionPanel& selectionPanel() const { return *selectionPanel_; }
    // The selected layer's components (first in the selected layer's place).
    MaskComponentList& componentList() const { return *componentList_; }
    // The selected layer's adjustments (last in the selected layer's place); null without preferences.
    MaskAdjustmentsPanel* adjustmentsPanel() const { return adjustments_; }

    // The one component entry of the selected layer opened by hand or by an action; the entry of
    // the component an on-image tool works on is open besides it.
    const std::optional<brisane::Uuid>& expandedComponentID() const { return expandedComponentID_; }
    void setExpandedComponentID(std::optional<brisane::Uuid> id);
    // The component the active mask canvas tool works on, if any.
    std::optional<brisane::Uuid> activeToolComponentID() const;
    // Opens the entry (or keeps the tool's component open) or closes it.
    void setComponentExpanded(bool expand, const brisane::Uuid& id);
    // A header click on an entry that is open or not: the tool's component stays open; opening
    // another entry closes the one opened before.
    void toggleComponentExpansion(bool isExpanded, const brisane::Uuid& id);
    // The range sliders' drag bracket (one undo step per drag).
    void rangeSliderEditingChanged(bool editing);
    // The range editors' picking buttons: the model call inside the bracket below.
    void runRangePickAction(const std::function<void()>& action) { openNewComponentAround(action); }
    // What the component editors ask of the panel.
    ComponentEditorHost componentEditorHost();
    // The next components that appear open nothing (set by Duplicate).
    void suppressNextComponentBirth() { suppressNextBirth_ = true; }
    bool componentBirthSuppressed() const { return suppressNextBirth_; }
    // Runs a model call that may create a component and opens the new or in-use one.
    void openNewComponentAround(const std::function<void()>& action);
    // Opens the Rename Mask dialog for the layer with `draft` filled in; the open dialog, or null.
    void beginRename(const brisane::Uuid& layer, const std::string& draft);
    MaskRenameDialog* renameDialog() const { return renameDialog_; }
    const std::optional<brisane::Uuid>& renamingLayerID() const { return renamingLayerID_; }

    // Takes over what the panel it replaces showed open and chosen (a change of text size makes
    // the panel anew): the open component entry, the open adjustment groups, the adjustments'
    // grading focus and the selected point of their curve.
    void carryViewStateFrom(const MaskingSection& previous);

    // Reads the model again.
    void refresh();

private:
    void modelPropertyChanged(WorkspaceProperty property);
    void fillAddMenu(QMenu& menu);
    void addLayer(brisane::MaskKind kind);
    void refreshOverlayBlock();
    void refreshList();
    void refreshNotices();
    MaskLayerRow* makeRow(const std::string& entryID);

    WorkspaceModel& model_;
    double textScale_;
    InspectorContext* context_;
    BorderlessMenuButton* add_;
    QWidget* overlayBlock_;
    QCheckBox* overlayBox_;
    QCheckBox* mapBox_;
    QLabel* guidance_;
    QWidget* selectionPlace_;
    PeopleObjectSelectionPanel* selectionPanel_;
    QScrollArea* list_;
    QVBoxLayout* rowsLayout_;
    std::map<std::string, MaskLayerRow*> rowsByEntry_;
    QPushButton* clearAll_;
    QLabel* subjectNotice_;
    QLabel* skyNotice_;
    QWidget* selectedLayerPlace_;
    MaskComponentList* componentList_;
    MaskAdjustmentsPanel* adjustments_ = nullptr;
    std::optional<brisane::Uuid> expandedComponentID_;
    std::optional<brisane::Uuid> renamingLayerID_;
    std::string renameDraft_;
    MaskRenameDialog* renameDialog_ = nullptr;
    bool suppressNextBirth_ = false;
    ComponentBirthWatcher birthWatcher_;
};

}  // namespace quessel
