#pragma once

// What the positive queue thumbnails pass between their steps: the request a render task
// holds, and the outcomes of finding the picture and analysis of a frame that is not rendered
// from its queue thumbnail.

#include <filesystem>
#include <optional>
#include <variant>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/model/QSAnalysisOptions.h"
#include "Brisane/platform/Image.h"
#include "Brisane/platform/Uuid.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

// Everything a render task reads of the model when it is started.
struct WorkspaceModel::PositiveThumbnailRequest {
    brisane::Uuid frame;
    brisane::NegativeConversionRecipe recipe;  // the frame's whole recipe, as it was
    bool fromQueueThumbnail = false;           // the resolved source is the scan itself, not RAW
    brisane::Image queueThumbnail;
    std::optional<brisane::NegativeAutoAnalysis> fullResolutionAnalysis;  // when its options match
    std::optional<brisane::NegativeAutoAnalysis> thumbnailAnalysis;       // when its options match
    std::filesystem::path resolvedSource;
    brisane::QSAnalysisOptions options;
};

struct WorkspaceModel::PositiveThumbnailSourceOutcome {
    struct Ready {
        brisane::Image picture;
        brisane::NegativeAutoAnalysis analysis;
        bool analysisIsNew = false;  // made by this task from the full-resolution source
    };
    struct AnalysisUnavailable {};
    struct SourceUnavailable {};
    struct Skipped {};

    std::variant<Ready, AnalysisUnavailable, SourceUnavailable, Skipped> value;
};

struct WorkspaceModel::PositiveThumbnailSourceLoad {
    struct Loaded {
        brisane::Image picture;          // null when no new picture was asked for
        brisane::Image imageToAnalyse;   // null when none was asked for
    };
    struct Failed {};
    struct Skipped {};

    std::variant<Loaded, Failed, Skipped> value;
};

}  // namespace quessel
