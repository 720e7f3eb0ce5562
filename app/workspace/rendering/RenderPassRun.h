#pragma once

// What one render pass holds for its own use, from its start to its publication: taken at the
// start, or made by its stages (the source, the analysis, the recipes, the retouched image and
// the image the engine renders). Shared by the stages of the pass (RenderPass.cpp,
// RenderPass*Stage.cpp, RenderPublication.cpp).

#include <filesystem>
#include <optional>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/io/CancellationError.h"
#include "Brisane/model/FilmType.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/model/QSAnalysisOptions.h"
#include "Brisane/platform/Image.h"
#include "Brisane/platform/Uuid.h"
#include "app/platform/Task.h"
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
    brisane::FilmType filmType{};                     // of the working recipe and the analysis
    brisane::Image stageImage;                        // the image after the retouching stages
    // False while the heal model loads and model spots wait for it: denoise, sharpen and the
    // range guide then wait for the next pass.
    bool healComplete = true;
    // The denoise stage shows its proxy (or nothing denoised) while the full-size denoise runs:
    // no sharpening on that path.
    bool denoiseProxyPath = false;
    // The blended denoised proxy rendered in place of stageImage, at its detail scale, or the
    // frame's proxy in a pass started during an interaction (interactionProxy).
    std::optional<brisane::Image> proxyPreviewImage;
    bool interactionProxy = false;
};

// Thrown inside the pass when a result came back for inputs the frame no longer has, the frame
// left the queue, or the stages leave the rendering to a task they started: the pass ends without
// a failure, and the next request starts afresh.
struct StaleRenderPass {};

inline void stopIfPassCancelled()
{
    if (thisTask::isCancelled())
        throw brisane::CancellationError();
}

}  // namespace quessel
