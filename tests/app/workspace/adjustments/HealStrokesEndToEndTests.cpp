// A heal stroke through the library's real loader, engine and donor picker: a synthetic negative
// with a speck of dust is converted, a short stroke over the speck in the sampled mode commits
// donor copies on the decoded source, and Undo takes them back.

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/TaskOwner.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/adjustments/HealStrokes.h"
#include "support/workspace/LibraryEngineModel.h"
#include "tests/support/SyntheticNegativeFile.h"
#include "tests/support/SyntheticSpeckNegative.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

TEST(HealStrokeEndToEnd, AStrokeOverADustSpeckCommitsDonorCopiesAndUndoTakesThemBack)
{
    test::TemporaryDirectory scans;
    const std::filesystem::path negative = scans / "speck.tif";
    test::writeSyntheticNegativeWithSpeck(negative);
    test::LibraryEngineModel library;
    WorkspaceModel& model = *library.model;
    const brisane::Uuid frame = library.addFrame(negative);
    model.selectFrames({frame});
    ASSERT_TRUE(library.settle());
    ASSERT_TRUE(model.sourcePreviews().contains(frame));
    ASSERT_EQ(activeHealFillMode(model), HealFillMode::sampled);

    const double width = test::syntheticNegativeWidth;
    const double height = test::syntheticNegativeHeight;
    const brisane::Point speck{test::syntheticSpeckX / width, test::syntheticSpeckY / height};
    commitHealStroke(model, {{speck.x - 2 / width, speck.y}, {speck.x + 2 / width, speck.y}}, 5 / width);
    const auto rendered = [&] { return !model.renderInFlight() && !model.isRendering(); };
    ASSERT_TRUE(library.scheduler.runUntil([&] { return model.pendingHealStrokeCount() == 0 && rendered(); }));

    const std::vector<brisane::HealSpot>& spots = model.job(frame)->recipe.spots;
    ASSERT_EQ(spots.size(), 2u);
    for (const brisane::HealSpot& spot : spots) {
        EXPECT_EQ(spot.engine, std::optional<std::string>(brisane::HealSpot::donorLevelEngine));
        EXPECT_NE(std::make_pair(spot.sourceDX, spot.sourceDY), std::make_pair(0.0, 0.0)) << "a donor beside the speck";
        EXPECT_NEAR(spot.radius, 5 / width, 1e-12);
        EXPECT_EQ(spot.stroke, 1);
    }
    EXPECT_NEAR(spots[0].x, speck.x - 2 / width, 1e-12);
    EXPECT_NEAR(spots[0].y, speck.y, 1e-12);

    model.undoOrRedo(false);
    EXPECT_TRUE(model.job(frame)->recipe.spots.empty());
    ASSERT_TRUE(library.scheduler.runUntil(rendered));
}

}  // namespace
}  // namespace quessel
