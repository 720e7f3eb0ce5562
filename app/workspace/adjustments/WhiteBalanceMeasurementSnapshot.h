#pragma once

// What a white-balance measurement works from, taken on the main thread when the pick is
// accepted or the automatic starting point chosen. The task compares the frame with it again
// before it writes anything.

#include <filesystem>
#include <optional>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/analysis/WhiteBalanceMeasurementScope.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/model/QSAnalysisOptions.h"
#include "Brisane/platform/Image.h"
#include "Brisane/platform/Point.h"
#include "Brisane/platform/Uuid.h"
#include "app/workspace/ColorStartingPoint.h"
#include "app/workspace/WhiteBalanceEditScope.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

struct WorkspaceModel::WhiteBalanceMeasurementSnapshot {
    brisane::Uuid frame;
    std::filesystem::path sourceURL;       // the file the frame decodes under its input source
    brisane::QSAnalysisOptions options;    // the options of its analysis
    brisane::NegativeConversionRecipe recipe;
    // The decoded source and the analysis: the model's own when provably current (same file,
    // equal options), else none until the task has made them.
    std::optional<brisane::Image> source;
    std::optional<brisane::NegativeAutoAnalysis> analysis;

    // A neutral-patch pick: where, for what, and the target's values at the click.
    brisane::Point sourcePoint;
    WhiteBalanceEditScope editScope;
    brisane::WhiteBalanceMeasurementScope measurementScope = brisane::WhiteBalanceMeasurementScope::global();
    double startingTemperature = 0;
    double startingTint = 0;

    // An automatic colour starting point.
    QSColorStartingPoint startingPoint = QSColorStartingPoint::custom;
};

}  // namespace quessel
