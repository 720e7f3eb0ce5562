/*
 * Builds a mask component from its kind's constructor, then lets at most one branch overwrite
 * fields: linear gradients, luminance ranges and scene elements each get their own start, and any
 * other kind is returned as constructed.
 */
#include "app/workspace/masks/NewMaskComponent.h"

#include <string>

#include "Brisane/model/MaskRangeSemanticsV3.h"
#include "app/scene/RVSemanticMask.h"

namespace quessel {

namespace {

constexpr double startingRangeFeather = 0.05;

void placeLinearHandlesOnTheCentre(brisane::MaskComponent& component)
{
    component.startX = 0.5;
    component.startY = 0.5;
    component.endX = 0.5;
    component.endY = 0.5;
}

// The luminance contributions become present but empty, which is not the same as absent. The
// colour fields are reset to absent, so the component carries luminance data only.
void startLuminanceContributions(brisane::MaskComponent& component)
{
    component.rangeSemanticsVersion = std::string(brisane::MaskRangeSemanticsV3::version);
    component.luminanceRangeContributions.emplace();
    component.colorRangeContributions.reset();
    component.luminanceRangeLowExpansion = 0.0;
    component.luminanceRangeHighExpansion = 0.0;
    component.colorRangeExpansion.reset();
    component.rangeLowFeather = startingRangeFeather;
    component.rangeHighFeather = startingRangeFeather;
}

}  // namespace

brisane::MaskComponent newMaskComponent(brisane::MaskKind kind)
{
    brisane::MaskComponent component(kind);
    if (kind == brisane::MaskKind::linearGradient)
        placeLinearHandlesOnTheCentre(component);
    else if (kind == brisane::MaskKind::luminanceRange)
        startLuminanceContributions(component);
    else if (brisane::isSceneElement(kind))
        component.semanticClassTokens = RVSemanticMask::allTokens(kind);
    return component;
}

}  // namespace quessel
