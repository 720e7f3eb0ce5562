#pragma once

// What one render pass holds for its own use, from its start to its publication: taken at the
// start, or made by its stages (the source, the analysis, the recipes and the image the engine
// renders). Shared by the stages of the pass (RenderPass.cpp, RenderPublication.cpp).

#include <filesystem>
#include <optional>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/model/QSAnalysisOptions.h"
#include "Brisane/platform/Image.h"
#include "Brisane/platform/Uuid.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

struct WorkspaceModel::RenderPassRun {
    brisane::Uuid jobID;
    brisane::Uuid passID = brisane::Uuid::random();
    Date startTime;
    std::optional<brisane::Image> existingPreview;  // the frame's preview when the pass started
    bool wasRendering = false;                      // another pass was rendering at the start
    std::filesystem::path decodeURL;                // the file the recipe's input source names
    brisane::QSAnalysisOptions analysisKey;
    brisane::Image sourceImage;                     // full resolution
    brisane::NegativeAutoAnalysis analysis;
    bool analysisRanInPass = false;
    brisane::NegativeConversionRecipe workingRecipe;  // the frame's recipe after the stamp
    brisane::NegativeConversionRecipe renderRecipe;   // what the engine receives
    brisane::Image stageImage;                        // the image after the retouching stages
};

}  // namespace quessel
