/*
 * Lists the components of the selected mask layer below a button whose menu adds another, with one
 * entry widget kept per component id. refresh() matches the widgets to the layer: it reuses or
 * makes entries, puts them in the layer's order, hands each its state and retires those whose
 * component is gone. Which entry is open is not decided here but follows from the section and the
 * active tool, and header clicks go back to the section. Without a layer to show, the list hides
 * and its entries are retired.
 */
#include "app/masking/MaskComponentList.h"

#include <algorithm>

#include <QMenu>
#include <QVBoxLayout>

#include "Brisane/model/MaskLayer.h"
#include "app/masking/CombineMenuButton.h"
#include "app/masking/ComponentBirth.h"
#include "app/masking/ComponentExpansion.h"
#include "app/masking/ComponentListTexts.h"
#include "app/masking/MaskComponentEntry.h"
#include "app/masking/MaskEditModelReads.h"
#include "app/viewkit/MaskKindMenuActions.h"
#include "app/viewkit/MaskLayerOperations.h"
#include "app/masking/MaskingSection.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceViewModes.h"

namespace quessel {

using brisane::MaskComponent;
using brisane::MaskLayer;
using brisane::Uuid;

MaskComponentList::MaskComponentList(MaskingSection& section, ComponentEditorHost host, QWidget* parent)
    : QWidget(parent)
    , section_(section)
    , host_(std::move(host))
    , combine_(new CombineMenuButton(host_.textScale, [this](QMenu& menu) { fillCombineMenu(menu); }))
{
    setObjectName("maskComponentList");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(combine_);
    entriesLayout_ = new QVBoxLayout;
    entriesLayout_->setContentsMargins(0, 0, 0, 0);
    entriesLayout_->setSpacing(4);
    column->addLayout(entriesLayout_);
}

QMenu& MaskComponentList::rebuildCombineMenu()
{
    return combine_->rebuildMenu();
}

void MaskComponentList::fillCombineMenu(QMenu& menu)
{
    // Copied so that a menu item adds to the layer the menu was filled for, even if layerID_
    // changes before it is chosen.
    const Uuid layer = layerID_;
    fillMaskKindMenu(menu, *host_.model, this,
                     {{},
                      [](const MaskKindMenuEntry& entry) {
                          return QString::fromStdString(combineMenuItemHelp(entry.title));
                      },
                      [this, layer](brisane::MaskKind kind) {
                          // The adding is handed over as a function, so the section runs it within
                          // its own handling of a new component. Components added here start in
                          // intersect mode, whichever kind is picked.
                          section_.openNewComponentAround([this, layer, kind] {
                              addMaskComponent(*host_.model, layer, kind, brisane::MaskCombineMode::intersect);
                          });
                      }});
}

std::vector<MaskComponentEntry*> MaskComponentList::entries() const
{
    std::vector<MaskComponentEntry*> ordered;
    // Walks the layout because the map is sorted by id, not by position. Layout items that hold no
    // entry are skipped by the cast.
    for (int index = 0; index < entriesLayout_->count(); ++index)
        if (auto* entry = qobject_cast<MaskComponentEntry*>(entriesLayout_->itemAt(index)->widget()))
            ordered.push_back(entry);
    return ordered;
}

MaskComponentEntry* MaskComponentList::entry(const Uuid& componentID) const
{
    const auto found = entriesByID_.find(componentID);
    return found == entriesByID_.end() ? nullptr : found->second;
}

void MaskComponentList::refresh()
{
    const WorkspaceModel& model = *host_.model;
    // Outside the mask tool the layer counts as null, the same as when none is selected.
    const MaskLayer* layer = model.activeTool() == WorkspaceModel::Tool::mask ? selectedMaskLayer(model) : nullptr;
    setVisible(layer != nullptr);
    std::map<Uuid, MaskComponentEntry*> kept;
    if (layer) {
        layerID_ = layer->id;
        const std::optional<Uuid> tool = activeToolComponentID(model);
        const std::optional<Uuid>& expanded = section_.expandedComponentID();
        for (std::size_t index = 0; index < layer->components.size(); ++index) {
            const MaskComponent& component = layer->components[index];
            // The local variable hides the method of the same name, hence this->. The lookup uses
            // the map of the previous refresh, which must stay untouched until the end.
            MaskComponentEntry* entry = this->entry(component.id);
            if (!entry)
                entry = new MaskComponentEntry(
                    host_, [this](bool isExpanded, const Uuid& id) { section_.toggleComponentExpansion(isExpanded, id); },
                    component.id);
            // A new entry has index -1 and so is always inserted. If A, B, C becomes C, A, B, only
            // C moves, after which A and B already match. Entries of removed components are pushed
            // towards the end and taken out below.
            if (entriesLayout_->indexOf(entry) != int(index)) {
                entriesLayout_->removeWidget(entry);
                entriesLayout_->insertWidget(int(index), entry);
            }
            ComponentEntryState state;
            state.title = componentTitle(model, component);
            state.isFirst = index == 0;
            state.inUse = isActiveToolComponent(tool, component.id);
            state.expanded = isComponentEntryOpen(component.id, expanded, tool);
            state.removable = layer->components.size() >= 2;
            entry->setComponent(*layer, component, state);
            kept.emplace(component.id, entry);
        }
    }
    // An entry may go from inside one of its own controls (its remove button): once that returns.
    for (auto& [id, entry] : entriesByID_)
        if (!kept.contains(id)) {
            // Taken out of the layout now, so entries() no longer returns it while it waits for
            // deletion.
            entriesLayout_->removeWidget(entry);
            entry->hide();
            entry->deleteLater();
        }
    // Replaced only after the loop, which needs the old map to find the entries that dropped out.
    entriesByID_ = std::move(kept);
}

}  // namespace quessel
