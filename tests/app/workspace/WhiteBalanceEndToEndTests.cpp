// White balance end to end with the library's loader and engine: on a synthetic colour negative
// rendered with a warm cast, a pick on a grey patch of its wedge commits a solution under which
// the patch measures neutral, and Auto Neutral commits and renders the frame again.

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "Brisane/analysis/WhiteBalancePatchStatistics.h"
#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/workspace/ColorStartingPoint.h"
#include "app/workspace/WhiteBalanceEditScope.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/rendering/PreviewValueTypes.h"
#include "support/ManualScheduler.h"
#include "support/workspace/LibraryEngineModel.h"
#include "tests/support/SyntheticNegativeFile.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

namespace fs = std::filesystem;

// The largest distance from neutral the solver accepts.
constexpr double acceptedNeutralError = 2.0;

using RealEngineModel = test::LibraryEngineModel;

TEST(WhiteBalanceEndToEnd, APickOnAGreyPatchNeutralisesItAndAutoNeutralCommitsAndRenders)
{
    test::TemporaryDirectory scans;
    const fs::path file = scans / "frame.tif";
    test::writeSyntheticNegative(file);

    RealEngineModel services;
    WorkspaceModel& model = *services.model;
    brisane::NegativeConversionJob job(file);
    const brisane::Uuid frame = job.id();
    job.recipe.filmType = brisane::FilmType::colorNegative;
    job.recipe.temperature = 30;  // a warm, green cast on the greys
    job.recipe.tint = -25;
    model.modifyJobs([&job](WorkspaceModel::FrameList& jobs) { jobs.push_back(std::move(job)); });
    model.selectFrames({frame});
    ASSERT_TRUE(services.settle());
    ASSERT_TRUE(model.renderedPreviews().contains(frame));

    // The fourth patch of the wedge, in the middle band; the frame is neither turned nor cropped.
    const brisane::Point patch{3.5 / 6, 0.5};
    brisane::CoreImageConversionEngine measuring(true);
    const auto patchOnThePositive = [&] {
        const brisane::RenderImage positive =
            measuring.pipelineImage(model.sourcePreviews().at(frame), model.job(frame)->recipe,
                                    model.analyses().at(frame), {}, 1.0, std::nullopt);
        return brisane::performWhiteBalancePatchMeasurement(measuring.whiteBalanceContext(), positive, patch.x,
                                                            patch.y);
    };
    ASSERT_GT(patchOnThePositive().neutralError, acceptedNeutralError);

    model.beginWhiteBalancePick(WhiteBalanceEditScope::global());
    model.measureNeutralPatch(patch);
    ASSERT_TRUE(services.settle());
    ASSERT_EQ(model.whiteBalanceMessage(), "White balance corrected.");
    EXPECT_NE(model.job(frame)->recipe.temperature, 30);
    EXPECT_EQ(model.job(frame)->recipe.qsColorStartingPointID, "custom");
    EXPECT_EQ(model.undoStack().size(), 1u);
    EXPECT_LE(patchOnThePositive().neutralError, acceptedNeutralError + 1e-6);
    ASSERT_TRUE(model.whiteBalanceMarkerDisplayPoint());
    EXPECT_NEAR(model.whiteBalanceMarkerDisplayPoint()->x, patch.x, 1e-9);
    ASSERT_TRUE(model.lastPublishedRender());
    EXPECT_EQ(model.lastPublishedRender()->recipe, model.job(frame)->recipe) << "the corrected frame is shown";

    model.setActiveTool(std::nullopt);
    model.applyColorStartingPoint(QSColorStartingPoint::autoNeutral);
    ASSERT_TRUE(services.settle());
    ASSERT_EQ(model.whiteBalanceMessage(), "Auto Neutral applied.");
    EXPECT_EQ(model.job(frame)->recipe.qsColorStartingPointID, "auto-neutral");
    EXPECT_EQ(model.undoStack().size(), 2u);
    ASSERT_TRUE(model.lastPublishedRender());
    EXPECT_EQ(model.lastPublishedRender()->recipe, model.job(frame)->recipe);
    EXPECT_EQ(model.analysesInFlight(), 0);
}

}  // namespace
}  // namespace quessel
