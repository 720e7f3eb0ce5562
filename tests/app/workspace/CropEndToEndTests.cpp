// Cropping end to end over the real services made by the factory: a small synthetic negative the
// test writes is decoded, converted and rendered; an aspect chosen in the crop tool and Done
// render the preview cropped and crop the queue's display thumbnail; one Undo brings the whole
// frame back.

#include <cstdlib>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/TaskRuntime.h"
#include "app/workspace/CropAspect.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/services/ApplicationModel.h"
#include "support/ManualScheduler.h"
#include "support/workspace/FakeModelHost.h"
#include "support/workspace/ModelEnd.h"
#include "support/workspace/ThrowawayHome.h"
#include "tests/support/SyntheticNegativeFile.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

using Tool = WorkspaceModel::Tool;

// Work advances only while the scheduler is being run, so each step changes the model and then
// waits with runUntil for a visible result. The waits are ASSERTs because the steps after them
// read entries that exist only once the wait has succeeded.
TEST(CropEndToEnd, AnAspectChosenInTheCropToolRendersCroppedAfterDoneAndOneUndoRestoresTheFrame)
{
    test::TemporaryDirectory home;
    test::TemporaryDirectory scans;
    const std::filesystem::path negative = scans / "negative.tif";
    test::writeSyntheticNegative(negative);
    // The throwaway home is in place before the standard locations are looked up and the services
    // opened on them, so keep this order.
    test::ThrowawayHome throwaway(home.path());
    test::ManualScheduler scheduler;
    TaskRuntime runtime(scheduler, WorkerPoolSizes{2, 2});
    const SharedServices services = SharedServices::open(ApplicationLocations::standard());
    std::unique_ptr<WorkspaceModel> made =
        makeApplicationModel(runtime, services, std::make_shared<test::FakeModelHost>());
    // Declared after the scheduler, the runtime and the model, so it is destroyed before them and
    // its destructor can still use all three.
    const test::EndsAsTheQuitDoes end(scheduler, made);
    WorkspaceModel& model = *made;
    ASSERT_TRUE(scheduler.runUntil([&] {
        return model.healModelLoadFinished() && model.denoiseModelLoadFinished() && model.sharpenModelLoadFinished();
    }));

    brisane::NegativeConversionJob job(negative);
    const brisane::Uuid frame = job.id();
    model.modifyJobs([&](auto& jobs) { jobs.push_back(job); });
    model.loadQueueThumbnail(frame);
    model.selectFrames({frame});
    // Being idle does not prove that a new render has happened, so waits that need a result add a
    // condition on it.
    const auto settled = [&] { return !model.renderInFlight() && !model.isRendering(); };
    // The lookup needs an existing preview, so the first wait below checks contains for the frame
    // before any size is read.
    const auto previewSize = [&] {
        const brisane::Image& preview = model.renderedPreviews().at(frame);
        return std::pair(preview.width(), preview.height());
    };
    ASSERT_TRUE(scheduler.runUntil([&] {
        return settled() && model.renderedPreviews().contains(frame) && model.thumbnails().contains(frame);
    }));
    ASSERT_EQ(model.job(frame)->previewState, brisane::ConversionPreviewState::converted());
    const int width = test::syntheticNegativeWidth;
    const int height = test::syntheticNegativeHeight;
    ASSERT_EQ(previewSize(), std::pair(width, height));
    EXPECT_FALSE(model.displayThumbnails().contains(frame)) << "the whole frame shows its own thumbnail";
    const brisane::Image wholeThumbnail = model.thumbnails().at(frame);
    // The frame must be wider than high: only then does a square crop narrow it, which the waits
    // on the width rely on.
    ASSERT_GT(wholeThumbnail.width(), wholeThumbnail.height());

    // In the crop tool: 1 : 1, then Done.
    model.toggleTool(Tool::crop);
    ASSERT_TRUE(scheduler.runUntil(settled));
    model.setCropAspect(CropAspect::square);
    ASSERT_TRUE(model.job(frame)->recipe.cropRect);
    ASSERT_TRUE(scheduler.runUntil(settled));
    model.setActiveTool(std::nullopt);
    // An idle model may still hold the whole-frame preview; the smaller width tells the cropped
    // render apart from it.
    ASSERT_TRUE(scheduler.runUntil([&] { return settled() && previewSize().first < width; }));
    // The largest square in a wide frame has the frame's height as its side: 300 by 200 would give
    // 200 by 200.
    EXPECT_EQ(previewSize(), std::pair(height, height)) << "the preview renders cropped";
    ASSERT_TRUE(scheduler.runUntil([&] { return model.displayThumbnails().contains(frame); }));
    const brisane::Image& shown = model.displayThumbnails().at(frame);
    // One pixel of difference is allowed for rounding: 120 by 119 passes, 120 by 118 does not.
    EXPECT_LE(std::abs(shown.width() - shown.height()), 1) << "the queue's thumbnail shows the crop";
    EXPECT_EQ(shown.height(), wholeThumbnail.height());
    // Choosing the aspect and pressing Done together leave a single step, which is why one Undo is
    // enough below.
    EXPECT_EQ(model.undoStack().size(), 1u);

    // One Undo: the whole frame again.
    model.undoOrRedo(false);
    EXPECT_FALSE(model.job(frame)->recipe.cropRect);
    ASSERT_TRUE(scheduler.runUntil([&] { return settled() && previewSize().first == width; }));
    EXPECT_EQ(previewSize(), std::pair(width, height));
    // The display entry is removed, not replaced by a whole-frame copy, matching the state before
    // the crop.
    ASSERT_TRUE(scheduler.runUntil([&] { return !model.displayThumbnails().contains(frame); }))
        << "the queue shows the whole thumbnail again";
}

}  // namespace
}  // namespace quessel
