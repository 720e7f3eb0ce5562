// Frame commands end to end with the library's loader and a real thumbnail engine: settings
// pasted from one frame onto another render the second frame's queue positive again, the same
// as the first's, and a quarter turn turns its display thumbnail.

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/workspace/WorkspaceModelState.h"
#include "support/ManualScheduler.h"
#include "support/workspace/LibraryEngineModel.h"
#include "tests/support/SyntheticNegativeFile.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

namespace fs = std::filesystem;
using Recipe = brisane::NegativeConversionRecipe;

using RealThumbnailModel = test::LibraryEngineModel;

// Runs two frames with identical pixels through thumbnail loading, a recipe change, copy and
// paste, and a rotation, using a real thumbnail engine. Each command only starts work, so the test
// settles the services before it reads the resulting maps. Pictures are compared by sameBytes,
// which rejects a different size or type first, since absdiff needs both equal, and flattens the
// channels because countNonZero takes a single one.
bool sameBytes(const brisane::Image& first, const brisane::Image& second)
{
    const cv::Mat& a = brisane::imagePixels(first);
    const cv::Mat& b = brisane::imagePixels(second);
    if (a.size() != b.size() || a.type() != b.type())
        return false;
    cv::Mat difference;
    cv::absdiff(a, b, difference);
    return cv::countNonZero(difference.reshape(1)) == 0;
}

TEST(FrameCommandsEndToEnd, PastedSettingsRenderTheQueuePositiveAgainAndARotationTurnsTheThumbnail)
{
    test::TemporaryDirectory scans;
    const fs::path firstFile = scans / "frame 01.tif";
    const fs::path secondFile = scans / "frame 02.tif";
    test::writeSyntheticNegative(firstFile);
    // A byte copy, so any difference between the two positives can only come from the settings.
    fs::copy_file(firstFile, secondFile);

    RealThumbnailModel services;
    WorkspaceModel& model = *services.model;
    const brisane::Uuid first = services.addFrame(firstFile);
    const brisane::Uuid second = services.addFrame(secondFile);
    for (const brisane::Uuid& frame : {first, second})
        model.loadQueueThumbnail(frame);
    ASSERT_TRUE(services.settle());
    ASSERT_TRUE(model.positiveThumbnails().contains(second));
    // Kept as a copy of the handle, because the map's entry is replaced when the pasted settings
    // render.
    const brisane::Image secondBefore = model.positiveThumbnails().at(second);

    // The first frame's film type and profile change; its positive follows.
    const std::size_t at = *model.jobIndex(first);
    model.modifyJobs([&](WorkspaceModel::FrameList& jobs) {
        jobs[at].recipe.filmType = brisane::FilmType::colorNegative;
        jobs[at].recipe.qsConversionProfile = brisane::QSConversionProfile::technical;
        jobs[at].recipe.exposure = 0.4;
    });
    // The recipe was changed directly and not by a command, so the test itself has to drop the
    // derived state and ask for a new positive.
    model.invalidateDerivedState(first, false);
    model.refreshPositiveThumbnail(first, brisane::Image());
    ASSERT_TRUE(services.settle());
    // The recipe stored beside a positive tells which settings it was rendered from; without this
    // check the later comparison could use an outdated picture of the first frame.
    ASSERT_EQ(model.positiveThumbnailRecipes().at(first), model.job(first)->recipe);

    model.copySettings(first);
    model.pasteSettings({second});
    ASSERT_TRUE(services.settle());

    const Recipe& pasted = model.job(second)->recipe;
    EXPECT_EQ(pasted.filmType, brisane::FilmType::colorNegative);
    EXPECT_EQ(pasted.qsConversionProfile, brisane::QSConversionProfile::technical);
    ASSERT_EQ(model.positiveThumbnailRecipes().at(second), pasted) << "the queue positive is of the pasted settings";
    EXPECT_FALSE(sameBytes(model.positiveThumbnails().at(second), secondBefore));
    EXPECT_TRUE(sameBytes(model.positiveThumbnails().at(second), model.positiveThumbnails().at(first)))
        << "the same negative under the same settings";

    const brisane::Image& thumbnail = model.thumbnails().at(second);
    model.rotateFrames({second}, true);
    ASSERT_TRUE(services.settle());
    const brisane::Image& turned = model.displayThumbnails().at(second);
    // Width and height change places in the display thumbnail, while the queue thumbnail it is
    // compared with stays unturned.
    EXPECT_EQ(turned.width(), thumbnail.height());
    EXPECT_EQ(turned.height(), thumbnail.width());
    // The turn goes backwards from 0 and wraps: 0 - 90 + 360 = 270.
    EXPECT_EQ(model.job(second)->recipe.rotationDegrees, 270);
}

}  // namespace
}  // namespace quessel
