#pragma once

// What an apply run of a saved film base carries from frame to frame, one frame's outcome, and
// what the write of an applied frame needs (FilmBaseApply.cpp, FilmBaseApplyFrame.cpp).

#include <filesystem>
#include <string>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/platform/Image.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/model/QSAnalysisOptions.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/persistence/SavedFilmBase.h"

namespace quessel {

// The base as it was when the run started (renaming or deleting it later changes nothing), the
// frames in the order to apply them (queued, each once), and how the outcome is told.
struct WorkspaceModel::FilmBaseApplyRun {
    SavedFilmBase base;
    FrameIDList frames;
    bool summarizeInNotice = false;
};

// One frame's outcome: applied, skipped with its reasons, or not found (the frame left the
// queue, or its decoding was cancelled), which counts only in the progress.
struct WorkspaceModel::FilmBaseApplyFrameOutcome {
    enum class Kind : std::uint8_t { applied, skipped, notFound };
    Kind kind = Kind::notFound;
    bool withSceneMask = false;  // applied only
    std::string frameName;       // skipped only
    std::string reason;
    std::string briefReason;
};

// An applied frame's new recipe and analysis, and the picture it was measured on.
struct WorkspaceModel::FilmBaseApplyWrite {
    brisane::Uuid frame;
    SavedFilmBase base;
    brisane::NegativeConversionRecipe recipe;
    brisane::NegativeAutoAnalysis analysis;
    brisane::QSAnalysisOptions options;
    brisane::Image source;
    std::filesystem::path decodedURL;  // the file `source` was decoded from
};

// Whether any component of any of the recipe's mask layers is a sky, a person or another scene
// element.
bool recipeHasSceneMask(const brisane::NegativeConversionRecipe& recipe);

}  // namespace quessel
