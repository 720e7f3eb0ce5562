// The application's model over the real services, made by the factory in a throwaway home
// folder: a small synthetic negative decoded by the real loader and analysed by the real engine.

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Brisane/io/InputSourceSelection.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/Tasks.h"
#include "app/workspace/DisplayGeometry.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/PipelineHelpers.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/ports/EnginePort.h"
#include "app/workspace/ports/ImageLoaderPort.h"
#include "app/workspace/persistence/PreferencesStore.h"
#include "app/workspace/services/ApplicationModel.h"
#include "support/ManualScheduler.h"
#include "support/workspace/FakeModelHost.h"
#include "support/workspace/ModelEnd.h"
#include "support/workspace/ThrowawayHome.h"
#include "tests/support/SyntheticNegativeFile.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

// Decodes the frame's file and analyses it under the frame's options, as a render pass does,
// and stores both in the model.
Task<void> decodeAndAnalyse(WorkspaceModel& model, brisane::Uuid frame)
{
    // The reference points into the model's queue, which may change while this coroutine is
    // suspended. Everything the later steps need from the frame is therefore copied into url and
    // options here, and job is not read again after the first co_await.
    const brisane::NegativeConversionJob& job = *model.job(frame);
    const std::filesystem::path url = brisane::qsSourceURL(job, job.recipe.qsInputSource);
    const brisane::QSAnalysisOptions options = makeAnalysisOptions(job, job.recipe);
    std::shared_ptr<ImageLoaderPort> loader = model.environment().imageLoader;
    // The closure runs on a worker, so it holds the loader and the path by value and does not
    // touch the model.
    auto decode = [loader, url] {
        return loader->loadFullResolution(url, brisane::DecodePriority::fullResolution, brisane::CancellationToken());
    };
    brisane::Image source = co_await onWorker(WorkerLane::interactive, std::move(decode));
    std::shared_ptr<EnginePort> engine = model.engine();
    // The source is copied into the closure because the coroutine still needs its own to store as
    // the preview below.
    auto analyse = [engine, source, options] {
        return engine->qsAnalyzeNegative(source, options, brisane::CancellationToken());
    };
    brisane::NegativeAutoAnalysis analysis = co_await onWorker(WorkerLane::interactive, std::move(analyse));
    // Both worker steps come before the first write, and no co_await separates the four writes, so
    // a decode or an analysis that throws leaves the model without any of them.
    model.modifySourcePreviews([&](auto& previews) { previews[frame] = source; });
    model.modifySourcePreviewURLs([&](auto& urls) { urls[frame] = url; });
    // The key is the very value the engine was given, not one derived afresh from a recipe that
    // may have changed in the meantime.
    model.modifyAnalysisKeys([&](auto& keys) { keys[frame] = options; });
    model.modifyAnalyses([&](auto& analyses) { analyses[frame] = analysis; });
}

TEST(WorkspaceModelEndToEnd, AFrameOfARealNegativeThroughTheFactorysServices)
{
    test::TemporaryDirectory home;
    test::TemporaryDirectory scans;
    const std::filesystem::path negative = scans / "negative.tif";
    test::writeSyntheticNegative(negative);

    // This has to exist before the standard locations are asked for, since they are expected to
    // lie under the temporary home.
    test::ThrowawayHome throwaway(home.path());
    const ApplicationLocations locations = ApplicationLocations::standard();
    // These two checks are fatal and come before any service is opened: if the paths pointed
    // elsewhere, the test would stop here without writing to them.
    ASSERT_EQ(locations.dataFolder, home.path() / ".local" / "share" / "Quessel");
    ASSERT_EQ(locations.configurationFolder, home.path() / ".config" / "Quessel");

    // The scheduler and the runtime are declared outside the inner block, so they outlive the
    // services and the model that use them.
    test::ManualScheduler scheduler;
    TaskRuntime runtime(scheduler, WorkerPoolSizes{2, 2});
    {
        const SharedServices services = SharedServices::open(locations);
        std::unique_ptr<WorkspaceModel> made =
            makeApplicationModel(runtime, services, std::make_shared<test::FakeModelHost>());
        // Declared after the model's owner, so it is destroyed before it, and the quit steps run
        // while the model still exists.
        const test::EndsAsTheQuitDoes end(scheduler, made);
        WorkspaceModel& model = *made;
        // Availability is read only after all three loads have ended. Before that, false could
        // simply mean that a load was still running.
        ASSERT_TRUE(scheduler.runUntil([&] {
            return model.healModelLoadFinished() && model.denoiseModelLoadFinished() && model.sharpenModelLoadFinished();
        }));
        EXPECT_FALSE(model.healAvailable()) << "no model ships";
        EXPECT_FALSE(model.denoiseAvailable());
        EXPECT_FALSE(model.sharpenAvailable());
        EXPECT_NE(model.engine(), model.thumbnailEngine());

        brisane::NegativeConversionJob job(negative);
        // The id is taken from the local job, and the queue's copy is found under it by the
        // analysis step and by the checks below.
        const brisane::Uuid frame = job.id();
        model.modifyJobs([&](auto& jobs) { jobs.push_back(job); });
        model.setActiveJobID(frame);
        Task<void> work = model.tasks().start(decodeAndAnalyse(model, frame));
        ASSERT_TRUE(scheduler.runUntil([&] { return work.isDone(); }));

        // A finished task is not necessarily a successful one. The analysis is the last thing the
        // coroutine stores, so its presence shows that the whole chain ran.
        ASSERT_TRUE(model.analyses().contains(frame));
        const brisane::NegativeAutoAnalysis& analysis = model.analyses().at(frame);
        EXPECT_EQ(model.analysisKeys().at(frame).inputSource, brisane::QSInputSource::rgbScan);
        // The scene is neutral grey: the detector may take it for either film; the model follows
        // its verdict, and a film type chosen in the recipe wins over it.
        const bool analysedAsColour =
            analysis.filmTypeDetection.classification == brisane::QSFilmTypeClassification::colorNegative;
        EXPECT_EQ(effectiveFilmType(model.activeJob()->recipe, &analysis),
                  analysedAsColour ? brisane::FilmType::colorNegative : brisane::FilmType::blackAndWhite);
        EXPECT_EQ(model.activeFrameIsBlackAndWhite(), !analysedAsColour);
        // The recipe is given the opposite of the detected type, so the answer has to flip. If the
        // detector said colour, the black-and-white answer goes from false to true; choosing the
        // same type would prove nothing.
        model.modifyJobs([analysedAsColour](auto& jobs) {
            jobs.front().recipe.filmType =
                analysedAsColour ? brisane::FilmType::blackAndWhite : brisane::FilmType::colorNegative;
        });
        EXPECT_EQ(model.activeFrameIsBlackAndWhite(), analysedAsColour);

        model.modifyJobs([](auto& jobs) {
            jobs.front().recipe.rotationDegrees = 90;
            jobs.front().recipe.cropRect = brisane::CGRectCodable(0.1, 0.1, 0.5, 0.5);
        });
        const std::optional<WorkspaceModel::DisplayGeometry> geometry = model.activeDisplayGeometry();
        ASSERT_TRUE(geometry);
        // A quarter turn swaps the sides, so the rotated width is compared with the file's height
        // and the other way round.
        EXPECT_EQ(geometry->rotatedWidth, test::syntheticNegativeHeight);
        EXPECT_EQ(geometry->rotatedHeight, test::syntheticNegativeWidth);
        // The crop's corners (0.1, 0.1) and (0.6, 0.6) turn to (0.1, 0.9) and (0.6, 0.4).
        EXPECT_NEAR(geometry->frame.x, 0.1, 1e-12);
        // The rectangle starts at the smaller y of the turned corners, 0.4 and not 0.9, and its
        // height is 0.9 - 0.4 = 0.5. The small tolerance is there because tenths have no exact
        // binary form.
        EXPECT_NEAR(geometry->frame.y, 0.4, 1e-12);
        EXPECT_NEAR(geometry->frame.width, 0.5, 1e-12);
        EXPECT_NEAR(geometry->frame.height, 0.5, 1e-12);
        // The preview size is turned like the display geometry but covers the whole frame: the
        // crop does not reduce it.
        const std::optional<brisane::Size> size = model.activeSourcePreviewSize();
        ASSERT_TRUE(size);
        EXPECT_EQ(size->width, test::syntheticNegativeHeight);
        EXPECT_EQ(size->height, test::syntheticNegativeWidth);

        // This is the last act before the block ends, so the setting must have reached the disk by
        // the time the quit steps are over and the model is gone.
        model.setHealFillModeColor(HealFillMode::model);
    }
    // The fill mode went to the preferences file in the throwaway home's configuration folder.
    EXPECT_TRUE(std::filesystem::exists(home.path() / ".config" / "Quessel" / "Preferences.json"));
    // A second set of services is opened on the same locations, so the value is read back from the
    // file and not from the memory of the first store.
    EXPECT_EQ(SharedServices::open(locations).preferences->string("healFillMode"), "model");
}

}  // namespace
}  // namespace quessel
