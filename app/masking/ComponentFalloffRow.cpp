/*
 * Ties one slider to one stored number of a mask component. A Spec supplies the range, the texts
 * and the read and write functions, so the same class serves both Feather and Edge. showComponent
 * notes the layer and component ids and sets the slider from read; a value the user chooses then
 * goes through write to the model under those ids.
 */
#include "app/masking/ComponentFalloffRow.h"

#include <cmath>

#include <QHBoxLayout>
#include <QLabel>

#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskLayer.h"
#include "app/viewkit/InspectorMetrics.h"
#include "app/viewkit/TrackSlider.h"
#include "app/masking/ComponentListTexts.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

// host.model must not be null, as it is dereferenced here. spec_ is declared before label_ and so
// is initialised first; label_ has to read spec_.label, because the spec parameter has already
// been moved from.
ComponentFalloffRow::ComponentFalloffRow(const ComponentEditorHost& host, Spec spec, QWidget* parent)
    : ComponentEditorPart(parent)
    , model_(*host.model)
    , spec_(std::move(spec))
    , label_(inspectorLabel(QString::fromStdString(spec_.label), Palette::textTertiary, 10))
    , slider_(new TrackSlider)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Rounded to whole pixels: a textScale of 1.15 gives 50.6, so 51.
    label_->setFixedWidth(int(std::lround(44 * host.textScale)));
    slider_->setRange(spec_.lower, spec_.upper);
    const QString help = QString::fromStdString(spec_.help);
    slider_->setToolTip(help);
    slider_->setAccessibleName(QString::fromStdString(spec_.label));
    row->addWidget(label_, 0, Qt::AlignVCenter);
    row->addWidget(slider_, 1, Qt::AlignVCenter);
    // The ids are read when the value arrives, not when the handler is set, so it follows the
    // latest showComponent. That call must come first, or the write goes out with ids that name no
    // shown component.
    slider_->onValueChosen = [this](double value) { spec_.write(model_, layerID_, componentID_, value); };
}

void ComponentFalloffRow::showComponent(const brisane::MaskLayer& layer, const brisane::MaskComponent& component, bool)
{
    layerID_ = layer.id;
    componentID_ = component.id;
    slider_->setValue(pinnedSliderValue(spec_.read(component), spec_.lower, spec_.upper));
}

ComponentFalloffRow* makeFeatherRow(const ComponentEditorHost& host)
{
    auto* row = new ComponentFalloffRow(
        host, {"Feather", featherLower, featherUpper, std::string(featherHelp),
               [](const brisane::MaskComponent& component) { return component.feather; },
               [](WorkspaceModel& model, const brisane::Uuid& layer, const brisane::Uuid& component, double value) {
                   model.setMaskComponentFeather(layer, component, value);
               }});
    row->setObjectName("featherRow");
    return row;
}

ComponentFalloffRow* makeEdgeRow(const ComponentEditorHost& host)
{
    auto* row = new ComponentFalloffRow(
        host, {"Edge", edgeLower, edgeUpper, std::string(edgeHelp),
               [](const brisane::MaskComponent& component) { return component.edgeFeather; },
               [](WorkspaceModel& model, const brisane::Uuid& layer, const brisane::Uuid& component, double value) {
                   // Snapping applies to the written value only; the read function above returns
                   // edgeFeather as stored.
                   model.setRadialEdgeFeather(layer, component, snappedEdgeFeather(value));
               }});
    row->setObjectName("edgeRow");
    return row;
}

}  // namespace quessel
