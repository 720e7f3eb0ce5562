#pragma once

#include <optional>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/engine/ComponentMaskBitmaps.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/platform/Image.h"
#include "Brisane/platform/Uuid.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

// What one mask overlay render captures when it starts: the engine's inputs, and what decides
// afterwards whether its image may still be shown and whom to tell.
struct WorkspaceModel::MaskOverlayRenderInputs {
    std::shared_ptr<EnginePort> engine;
    brisane::MaskLayer layer;  // a copy of the selected layer
    brisane::NegativeConversionRecipe recipe;
    brisane::Image source;
    std::optional<brisane::NegativeAutoAnalysis> analysis;
    brisane::ComponentMaskBitmaps componentMasks;
    int runToken = 0;
    brisane::Uuid frame;
    brisane::Uuid layerID;
    std::optional<brisane::Uuid> recompositionToken;
};

}  // namespace quessel
