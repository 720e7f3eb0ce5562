#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/model/ConversionExportState.h"
#include "Brisane/model/ExportStage.h"
#include "Brisane/model/FilmType.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/model/QSAnalysisOptions.h"
#include "Brisane/platform/Image.h"
#include "app/platform/ContinuousClock.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/export/ExportFrameRequest.h"
#include "app/workspace/export/ExportProgressMeter.h"
#include "app/workspace/export/ExportTimingLog.h"

namespace quessel {

// One frame's export as it goes from stage to stage. It belongs to one call of exportFrame;
// nothing of it is kept in the model.
struct WorkspaceModel::ExportFrameRun {
    ExportFrameRun(brisane::NegativeConversionJob frame, ExportFrameRequest request, ExportProgressMeter meter)
        : job(std::move(frame))
        , request(std::move(request))
        , meter(std::move(meter))
    {
    }

    brisane::NegativeConversionJob job;      // the export's own copy: edits made meanwhile do not reach it
    brisane::ConversionExportState stateBefore;  // what a cancellation puts back
    ExportFrameRequest request;
    ExportProgressMeter meter;
    ContinuousInstant start;
    std::vector<ExportStageTiming> timings;  // the timed stages that succeeded, in order

    std::filesystem::path decodeURL;
    brisane::QSAnalysisOptions analysisOptions;
    brisane::Image decodedImage;
    std::optional<brisane::NegativeAutoAnalysis> analysis;
    brisane::FilmType filmType{};
    brisane::NegativeConversionRecipe renderRecipe;  // the copy's recipe as the engine renders it
    brisane::Image currentImage;                     // the image the next stage works on
    std::optional<std::string> denoiseModelVersion;
    std::optional<std::string> sharpenModelVersion;
    // The retouching stages' weights on the meter, by what is left to do; each report reads the
    // weight of its stage anew.
    double healWeight = 0;
    double denoiseWeight = 0;
    double sharpenWeight = 0;
    // Set when the frame's export has ended: progress still on its way is dropped.
    bool progressClosed = false;
    double weightOf(brisane::ExportStage stage) const
    {
        if (stage == brisane::ExportStage::healing)
            return healWeight;
        if (stage == brisane::ExportStage::denoising)
            return denoiseWeight;
        return stage == brisane::ExportStage::sharpening ? sharpenWeight : 0;
    }
};

}  // namespace quessel
