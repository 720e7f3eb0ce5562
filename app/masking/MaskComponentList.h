#pragma once

#include <map>
#include <vector>

#include <QWidget>

#include "Brisane/platform/Uuid.h"
#include "app/masking/ComponentEditorParts.h"

class QMenu;
class QVBoxLayout;

namespace quessel {

class CombineMenuButton;
class MaskComponentEntry;
class MaskingSection;

// The selected layer's components in the masking panel: the "Combine…" menu that adds a further
// component (in intersect mode, inside the bracket that opens it), then one entry per component
// in the layer's order, kept by component id and updated in place. Shown while the mask tool is
// active and a layer is selected.
class MaskComponentList : public QWidget {
    Q_OBJECT

public:
    MaskComponentList(MaskingSection& section, ComponentEditorHost host, QWidget* parent = nullptr);

    CombineMenuButton& combineMenu() const { return *combine_; }
    // The combine menu's entries as they are now (made afresh, as opening does).
    QMenu& rebuildCombineMenu();
    // The entries top to bottom.
    std::vector<MaskComponentEntry*> entries() const;
    MaskComponentEntry* entry(const brisane::Uuid& componentID) const;

    // Reads the model and the section's open entry again.
    void refresh();

private:
    void fillCombineMenu(QMenu& menu);

    MaskingSection& section_;
    ComponentEditorHost host_;
    CombineMenuButton* combine_;
    QVBoxLayout* entriesLayout_;
    std::map<brisane::Uuid, MaskComponentEntry*> entriesByID_;
    brisane::Uuid layerID_;
};

}  // namespace quessel
