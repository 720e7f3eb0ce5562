// Tone-curve actions and tone starting points over the real services made by the factory: a
// small synthetic negative decoded by the real loader and rendered by the real engine. A point
// inserted and dragged on the master curve changes the preview and one Undo brings back the
// very same pixels; a preset renders and one Undo restores the previous tone block.

#include <cstring>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/TaskRuntime.h"
#include "app/workspace/ToneCurveEditScope.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/adjustments/ToneStartingPoints.h"
#include "app/workspace/services/ApplicationModel.h"
#include "support/ManualScheduler.h"
#include "support/workspace/FakeModelHost.h"
#include "support/workspace/ModelEnd.h"
#include "support/workspace/ThrowawayHome.h"
#include "tests/support/SyntheticNegativeFile.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

using brisane::ToneCurveChannel;

// Drives the model through whole renders and compares the published previews byte by byte. The
// set-up writes a negative, opens the services, waits for the model loads, then adds one frame and
// lets its first conversion finish. Each test keeps the current preview, edits or undoes, and
// waits for a different one before it compares. That order matters, because rendering runs as
// tasks and the old preview stays in place until the new one is published. The tear-down waits for
// rendering to end before it closes the model.
bool samePixels(const brisane::Image& a, const brisane::Image& b)
{
    // Sizes must agree first, since the row comparison reads the same number of bytes from both
    // images.
    if (a.width() != b.width() || a.height() != b.height() || a.channels() != b.channels())
        return false;
    // Counts one byte per sample: a row 100 pixels wide with 3 channels compares 300 bytes. Going
    // row by row leaves any padding between rows out of the result.
    const std::size_t rowBytes = static_cast<std::size_t>(a.width()) * static_cast<std::size_t>(a.channels());
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.row(y), b.row(y), rowBytes) != 0)
            return false;
    return true;
}

class ToneCurveEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        negative = scans / "negative.tif";
        test::writeSyntheticNegative(negative);
        throwaway = std::make_unique<test::ThrowawayHome>(home.path());
        runtime = std::make_unique<TaskRuntime>(scheduler, WorkerPoolSizes{2, 2});
        services = std::make_unique<SharedServices>(SharedServices::open(ApplicationLocations::standard()));
        model = makeApplicationModel(*runtime, *services, std::make_shared<test::FakeModelHost>());
        // All three loads must be over before a frame is added, so that none of them ends in the
        // middle of a test.
        ASSERT_TRUE(scheduler.runUntil([&] {
            return model->healModelLoadFinished() && model->denoiseModelLoadFinished()
                   && model->sharpenModelLoadFinished();
        }));
        brisane::NegativeConversionJob job(negative);
        frame = job.id();
        // Pushes a copy; the identifier taken above finds it in the model afterwards.
        model->modifyJobs([&](auto& jobs) { jobs.push_back(job); });
        model->selectFrames({frame});
        ASSERT_TRUE(renderSettles());
    }

    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp stopped early, so the model may not have been
        // made yet.
        if (model) {
            EXPECT_TRUE(scheduler.runUntil([&] { return !model->renderInFlight() && !model->isRendering(); }));
        }
        test::endModelAsTheQuitDoes(scheduler, model);
    }

    // The frame converted and shown, nothing left to render.
    bool renderSettles()
    {
        return scheduler.runUntil([&] {
            // No render in flight is not enough, as a request may still be pending behind the one
            // that ended. The preview must also exist and the frame count as converted, not merely
            // adjusted.
            return !model->renderInFlight() && !model->pendingRenderRequest() && model->renderedPreviews().contains(frame)
                   && model->job(frame)->previewState == brisane::ConversionPreviewState::converted();
        });
    }
    // A preview newer than `shown` published, nothing left to render.
    bool rendersAgain(const brisane::Image& shown)
    {
        return scheduler.runUntil([&] {
            // The caller must take the shown image before the edit; taken afterwards it could
            // already be the new preview, and the condition would not come true.
            return !model->renderInFlight() && !model->pendingRenderRequest() && !preview().isSameImage(shown);
        });
    }
    // Needs a published preview for the frame, which SetUp waits for.
    brisane::Image preview() const { return model->renderedPreviews().at(frame); }

    // The order of these members is the reverse of their destruction: the model goes first, then
    // the services, the runtime and the scheduler it runs on, and the directories last.
    test::TemporaryDirectory home;
    test::TemporaryDirectory scans;
    std::filesystem::path negative;
    std::unique_ptr<test::ThrowawayHome> throwaway;
    test::ManualScheduler scheduler;
    std::unique_ptr<TaskRuntime> runtime;
    std::unique_ptr<SharedServices> services;
    std::unique_ptr<WorkspaceModel> model;
    brisane::Uuid frame;
};

TEST_F(ToneCurveEndToEnd, APointInsertedAndDraggedChangesThePreviewAndOneUndoBringsItBack)
{
    const brisane::Image before = preview();

    const std::optional<int> index =
        model->insertToneCurvePoint(ToneCurveEditScope::global(), ToneCurveChannel::master, 0.5, 0.6);
    // The new point at 0.5 falls between the two ends, hence index 1. An empty result fails here
    // too, so the index can be dereferenced below.
    ASSERT_EQ(index, 1);
    ASSERT_TRUE(rendersAgain(before));
    // Two moves stand for one drag. Each starts from the recipe now in the model and waits for its
    // own preview, so the second cannot pass on the first one's render.
    for (double y : {0.7, 0.8}) {
        const brisane::Image shown = preview();
        brisane::NegativeConversionRecipe dragged = model->job(frame)->recipe;
        ASSERT_TRUE(dragged.toneCurve.movePoint(*index, 0.5, y, ToneCurveChannel::master));
        ASSERT_TRUE(model->updateActiveRecipe(dragged, true));
        ASSERT_TRUE(rendersAgain(shown));
    }
    // Closes the gesture; the insertion and both moves then count as a single undo step.
    model->endToneCurveGraphGesture();
    EXPECT_FALSE(samePixels(preview(), before)) << "the lifted midtones show in the preview";
    EXPECT_EQ(model->undoStack().size(), 1u);

    // Taken before the undo, as the image the next wait must see replaced.
    const brisane::Image dragged = preview();
    model->undoOrRedo(false);
    ASSERT_TRUE(rendersAgain(dragged));
    EXPECT_TRUE(samePixels(preview(), before));
}

TEST_F(ToneCurveEndToEnd, APresetRendersAndOneUndoRestoresTheToneBlock)
{
    const brisane::NegativeConversionRecipe toneBefore = model->job(frame)->recipe;
    const brisane::Image before = preview();

    model->applyToneStartingPoint(QSToneStartingPoint::deep);
    ASSERT_TRUE(rendersAgain(before));
    EXPECT_EQ(model->job(frame)->recipe.qsToneStartingPointID, "deep");
    EXPECT_FALSE(samePixels(preview(), before));

    const brisane::Image deep = preview();
    model->undoOrRedo(false);
    ASSERT_TRUE(rendersAgain(deep));
    // This comparison ignores the starting point's identifier, so that is checked separately
    // below.
    EXPECT_TRUE(sameToneCurve(model->job(frame)->recipe, toneBefore));
    EXPECT_EQ(model->job(frame)->recipe.qsToneStartingPointID, toneBefore.qsToneStartingPointID);
    EXPECT_TRUE(samePixels(preview(), before));
}

}  // namespace
}  // namespace quessel
