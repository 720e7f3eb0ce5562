/*
 * Maps a mask kind to a fixed set of editor widgets and passes them each later component value.
 * componentEditorLines decides which lines a kind gets, the constructor builds those through add,
 * and showComponent forwards to whatever add recorded in parts_.
 */
#include "app/masking/ComponentEditorBody.h"

#include <QVBoxLayout>

#include "Brisane/model/MaskComponent.h"
#include "app/masking/CombineModeRow.h"
#include "app/masking/ComponentFalloffRow.h"

namespace quessel {

using brisane::MaskKind;

ComponentEditorLines componentEditorLines(MaskKind kind)
{
    ComponentEditorLines lines;
    const bool range = kind == MaskKind::luminanceRange || kind == MaskKind::colorRange;
    lines.rangeEditor = range;
    lines.semanticRows = kind == MaskKind::person || kind == MaskKind::object;
    lines.feather = kind == MaskKind::radialGradient;
    lines.sceneClassPicker = brisane::isSceneElement(kind);
    // A radial gradient therefore gets both Feather and Edge, while a luminance range gets
    // neither.
    lines.edge = kind != MaskKind::brush && !range;
    lines.brushEditor = kind == MaskKind::brush;
    return lines;
}

ComponentEditorBody::ComponentEditorBody(const ComponentEditorHost& host, MaskKind kind, QWidget* parent)
    : ComponentEditorPart(parent)
    , kind_(kind)
    , combineRow_(new CombineModeRow(host))
{
    setObjectName("componentEditorBody");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    add(combineRow_);
    const ComponentEditorLines lines = componentEditorLines(kind);
    if (lines.rangeEditor)
        kindEditor_ = add(makeRangeEditorPart(host, kind));
    if (lines.semanticRows)
        kindEditor_ = add(makeSemanticRowsPart(host, kind));
    // The downcast holds because add returns the very pointer it was given, or null, which leaves
    // feather_ null.
    if (lines.feather)
        feather_ = static_cast<ComponentFalloffRow*>(add(makeFeatherRow(host)));
    if (lines.sceneClassPicker)
        kindEditor_ = add(makeSceneClassPickerPart(host));
    if (lines.edge)
        edge_ = static_cast<ComponentFalloffRow*>(add(makeEdgeRow(host)));
    if (lines.brushEditor)
        kindEditor_ = add(makeBrushEditorPart(host));
}

ComponentEditorPart* ComponentEditorBody::add(ComponentEditorPart* part)
{
    // A null part is never recorded, so showComponent can call every entry of parts_ without a
    // check.
    if (!part)
        return nullptr;
    // Needs the layout made at the start of the constructor. Adding the part also makes it a child
    // of this widget, so Qt deletes it and parts_ owns nothing.
    layout()->addWidget(part);
    parts_.push_back(part);
    return part;
}

void ComponentEditorBody::showComponent(const brisane::MaskLayer& layer, const brisane::MaskComponent& component,
                                        bool isFirst)
{
    combineRow_->setVisible(!isFirst);
    // The combine row is skipped while it is hidden, so it keeps its earlier values until a call
    // with isFirst false.
    for (ComponentEditorPart* part : parts_)
        if (part != combineRow_ || !isFirst)
            part->showComponent(layer, component, isFirst);
}

}  // namespace quessel
