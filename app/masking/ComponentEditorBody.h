#pragma once

#include <vector>

#include "Brisane/model/MaskKind.h"
#include "app/masking/ComponentEditorParts.h"

namespace quessel {

class CombineModeRow;
class ComponentFalloffRow;

// The body of an open component entry, top to bottom, each line only where its kind has it:
// the combine-mode row (every component but the layer's first), the range editor (luminance and
// colour ranges), the people and object rows, Feather (radial gradient), the scene-class picker
// (land, water, vegetation, built environment), Edge (every kind but brush and the ranges) and
// the brush editor (which shows its own Edge while it paints). The parts are made once for the
// kind and shown every new value of the component.
class ComponentEditorBody : public ComponentEditorPart {
public:
    ComponentEditorBody(const ComponentEditorHost& host, brisane::MaskKind kind, QWidget* parent = nullptr);

    brisane::MaskKind kind() const { return kind_; }
    CombineModeRow& combineModeRow() const { return *combineRow_; }
    // Present only for the kinds that have them.
    ComponentFalloffRow* featherRow() const { return feather_; }
    ComponentFalloffRow* edgeRow() const { return edge_; }
    // The kind's own editor: the range editor, the people and object rows, the scene-class picker
    // or the brush editor; null for the other kinds and while its place is empty.
    ComponentEditorPart* kindEditor() const { return kindEditor_; }
    void showComponent(const brisane::MaskLayer& layer, const brisane::MaskComponent& component, bool isFirst) override;

private:
    ComponentEditorPart* add(ComponentEditorPart* part);

    brisane::MaskKind kind_;
    CombineModeRow* combineRow_;
    ComponentFalloffRow* feather_ = nullptr;
    ComponentFalloffRow* edge_ = nullptr;
    ComponentEditorPart* kindEditor_ = nullptr;
    std::vector<ComponentEditorPart*> parts_;
};

// Which lines a component of `kind` shows below its combine-mode row.
struct ComponentEditorLines {
    bool rangeEditor = false;
    bool semanticRows = false;
    bool feather = false;
    bool sceneClassPicker = false;
    bool edge = false;
    bool brushEditor = false;
    friend bool operator==(const ComponentEditorLines&, const ComponentEditorLines&) = default;
};
ComponentEditorLines componentEditorLines(brisane::MaskKind kind);

}  // namespace quessel
