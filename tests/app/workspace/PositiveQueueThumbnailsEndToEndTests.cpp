// Queue thumbnails and their positives with the library's loader, a real thumbnail engine and
// the real thumbnail-analysis store: scans get thumbnails and neutral positives in request
// order, a frame converting from its RAW sibling is rendered from that file's decode, and a
// second model over the same cache file renders it from the stored analysis.

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/dng/DNGExportService.h"
#include "app/platform/TaskOwner.h"
#include "app/platform/TaskRuntime.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/persistence/QueueThumbnailAnalysisStore.h"
#include "app/workspace/ports/EnginePort.h"
#include "app/workspace/ports/ImageLoaderPort.h"
#include "app/workspace/services/LibraryServices.h"
#include "support/ManualScheduler.h"
#include "support/workspace/FakeModelHost.h"
#include "support/workspace/FakeSegmentation.h"
#include "support/workspace/FakeServices.h"
#include "support/workspace/ModelTestBench.h"
#include "tests/support/SyntheticNegativeFile.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

namespace fs = std::filesystem;

// Counts the calls that reach the engine it wraps.
class CountingEngine final : public EnginePort {
public:
    // The wrapped engine must not be null, because the overrides forward to it without a check.
    explicit CountingEngine(std::shared_ptr<EnginePort> engine)
        : engine_(std::move(engine))
    {
    }

    // Atomic because the engine can be called from the runtime's workers while the test reads the
    // counts.
    std::atomic<int> analyses{0};
    std::atomic<int> renders{0};

    brisane::NegativeAutoAnalysis qsAnalyzeNegative(const brisane::Image& source, const brisane::QSAnalysisOptions& options,
                                                    const brisane::CancellationToken& cancellation) override
    {
        // Counted before the call is forwarded, so an analysis that throws or is cancelled still
        // shows up as one that was asked for.
        ++analyses;
        return engine_->qsAnalyzeNegative(source, options, cancellation);
    }
    brisane::FilmBaseSample qsFilmBaseSample(const brisane::Image& source, const brisane::CGRectCodable& rect,
                                             const brisane::CancellationToken& cancellation) override
    {
        return engine_->qsFilmBaseSample(source, rect, cancellation);
    }
    brisane::Image renderPreview(const brisane::Image& source, const brisane::NegativeConversionRecipe& recipe,
                                 const std::optional<brisane::NegativeAutoAnalysis>& analysis,
                                 const brisane::ComponentMaskBitmaps& componentMasks,
                                 const brisane::CancellationToken& cancellation) override
    {
        // Shares its counter with renderPreviewRegion, so the count does not tell whole previews
        // from regions.
        ++renders;
        return engine_->renderPreview(source, recipe, analysis, componentMasks, cancellation);
    }
    brisane::Image renderPreviewRegion(const brisane::Image& source, const brisane::NegativeConversionRecipe& recipe,
                                       const std::optional<brisane::NegativeAutoAnalysis>& analysis,
                                       const brisane::ComponentMaskBitmaps& componentMasks, double detailScale,
                                       const std::optional<brisane::Rect>& frameRect,
                                       const brisane::CancellationToken& cancellation) override
    {
        ++renders;
        return engine_->renderPreviewRegion(source, recipe, analysis, componentMasks, detailScale, frameRect,
                                            cancellation);
    }
    // From here on the calls are forwarded uncounted. Mask previews, exports, measurements and
    // white balance therefore leave both counters as they are, and a zero says nothing about them.
    brisane::Image renderMaskPreview(const brisane::MaskLayer& layer, const brisane::NegativeConversionRecipe& recipe,
                                     const brisane::Image& source,
                                     const std::optional<brisane::NegativeAutoAnalysis>& analysis,
                                     const brisane::ComponentMaskBitmaps& componentMasks,
                                     const brisane::CancellationToken& cancellation) override
    {
        return engine_->renderMaskPreview(layer, recipe, source, analysis, componentMasks, cancellation);
    }
    brisane::Image renderExport(const brisane::Image& source, const brisane::NegativeConversionRecipe& recipe,
                                const std::optional<brisane::NegativeAutoAnalysis>& analysis,
                                std::optional<int> maxLongEdge, const brisane::ComponentMaskBitmaps& componentMasks,
                                const brisane::CancellationToken& cancellation) override
    {
        return engine_->renderExport(source, recipe, analysis, maxLongEdge, componentMasks, cancellation);
    }
    brisane::WhiteBalancePatchMeasurement measureWhiteBalancePatch(
        const brisane::Image& source, const brisane::NegativeConversionRecipe& recipe,
        const std::optional<brisane::NegativeAutoAnalysis>& analysis, brisane::Point sourcePoint,
        const brisane::WhiteBalanceMeasurementScope& scope, const brisane::CancellationToken& cancellation) override
    {
        return engine_->measureWhiteBalancePatch(source, recipe, analysis, sourcePoint, scope, cancellation);
    }
    brisane::RangeMaskPatchMeasurement measureRangeMaskPatch(const brisane::Image& source,
                                                             const brisane::NegativeConversionRecipe& recipe,
                                                             const std::optional<brisane::NegativeAutoAnalysis>& analysis,
                                                             brisane::Point sourcePoint,
                                                             const brisane::CancellationToken& cancellation) override
    {
        return engine_->measureRangeMaskPatch(source, recipe, analysis, sourcePoint, cancellation);
    }
    brisane::RangeMaskRegionMeasurement measureRangeMaskRegion(const brisane::Image& source,
                                                               const brisane::NegativeConversionRecipe& recipe,
                                                               const std::optional<brisane::NegativeAutoAnalysis>& analysis,
                                                               const brisane::Rect& sourceRect,
                                                               const brisane::CancellationToken& cancellation) override
    {
        return engine_->measureRangeMaskRegion(source, recipe, analysis, sourceRect, cancellation);
    }
    brisane::WhiteBalanceSolution solveWhiteBalance(const brisane::WhiteBalancePatchMeasurement& measurement,
                                                    double startingTemperature, double startingTint) override
    {
        return engine_->solveWhiteBalance(measurement, startingTemperature, startingTint);
    }
    brisane::AutomaticWhiteBalanceResult automaticWhiteBalance(
        const brisane::Image& source, const brisane::NegativeConversionRecipe& recipe,
        const std::optional<brisane::NegativeAutoAnalysis>& analysis, brisane::AutomaticWhiteBalanceMode mode,
        const brisane::CancellationToken& cancellation) override
    {
        return engine_->automaticWhiteBalance(source, recipe, analysis, mode, cancellation);
    }

private:
    std::shared_ptr<EnginePort> engine_;
};

// A model over the library's loader, two counted library engines and `store`; fakes for the rest.
class RealThumbnailServices {
public:
    // Fills the environment, builds the model on it and then drives the scheduler until the model
    // has settled, so a test can queue frames as soon as the object exists.
    explicit RealThumbnailServices(std::shared_ptr<QueueThumbnailAnalysisStore> store)
    {
        ModelEnvironment environment;
        // The model gets a plain pointer to this object's runtime, so the runtime has to outlive
        // it.
        environment.runtime = &runtime;
        // An aliasing shared_ptr with an empty owner: it points at the scheduler's clock but owns
        // nothing and deletes nothing. The clock stays valid only as long as the scheduler member.
        environment.wallClock = std::shared_ptr<const WallClock>(std::shared_ptr<void>(), &scheduler.wallClock());
        environment.imageLoader = makeLibraryImageLoader();
        // The workspace and the thumbnails get separate wrappers, which lets the test see which of
        // the two did the work.
        environment.engine = engine;
        environment.thumbnailEngine = thumbnailEngine;
        environment.exporter = std::make_shared<test::FakeExporter>();
        environment.retouchModels = std::make_shared<test::FakeRetouchModels>();
        environment.retouching = makeLibraryRetouching();
        environment.modelWarmup = makeOnnxModelWarmup({});
        environment.segmentation = std::make_shared<test::FakeSegmentation>();
        environment.workspaceStore = std::make_shared<test::FakeWorkspaceStore>();
        environment.bookmarks = std::make_shared<test::FakeBookmarks>();
        environment.thumbnailAnalysisStore = makeThumbnailAnalysisStorePort(std::move(store));
        environment.preferences = std::make_shared<test::FakePreferences>();
        environment.filmBaseLibrary = std::make_shared<test::FakeFilmBaseLibrary>();
        environment.host = std::make_shared<test::FakeModelHost>();
        model = std::make_unique<WorkspaceModel>(environment);
        // Waits until the heal, denoise and sharpen loads have all reported their end, before the
        // idle prewarm is stopped and a frame can be added.
        scheduler.runUntil([this] {
            return model->healModelLoadFinished() && model->denoiseModelLoadFinished()
                && model->sharpenModelLoadFinished();
        });
        // Stopped before a frame is queued, so that background work of this kind stays out of the
        // calls the tests count.
        test::stopIdlePrewarm(*model, scheduler);
    }
    // The model goes first, while the runtime, scheduler and engines it was given still exist. The
    // explicit reset keeps this true even if the member is no longer declared last.
    ~RealThumbnailServices() { model.reset(); }

    brisane::Uuid addFrame(const fs::path& source, std::optional<fs::path> raw = std::nullopt)
    {
        brisane::NegativeConversionJob job(source, std::move(raw));
        // The id is copied before the job is moved into the queue; read afterwards, it would come
        // from a moved-from object.
        const brisane::Uuid id = job.id();
        model->modifyJobs([&job](WorkspaceModel::FrameList& jobs) { jobs.push_back(std::move(job)); });
        return id;
    }

    // Loads the frames' queue thumbnails one after the other; returns the frames in the order
    // their positives arrived.
    std::vector<brisane::Uuid> loadThumbnailsInTurn(const std::vector<brisane::Uuid>& frames)
    {
        std::vector<brisane::Uuid> arrived;
        // Called from the wait conditions below, so a positive is noted at the first poll after it
        // appears, and the search keeps a frame from being added twice. Positives that arrive
        // between two polls are added in the map's own order, not by arrival.
        auto notePositives = [&] {
            for (const auto& [frame, positive] : model->positiveThumbnails())
                if (std::find(arrived.begin(), arrived.end(), frame) == arrived.end())
                    arrived.push_back(frame);
        };
        for (const brisane::Uuid& frame : frames) {
            // The wait that follows is for the thumbnail, not for the positive. The next frame is
            // therefore requested while this one's positive may still be in work, and a positive
            // can be noted during a later frame's turn.
            model->loadQueueThumbnail(frame);
            EXPECT_TRUE(scheduler.runUntil([&] {
                notePositives();
                return model->thumbnails().contains(frame);
            }));
        }
        // The last positive can come after the last thumbnail, so the wait goes on until the model
        // has no unfinished task. Positives are noted before the count is tested, so the poll that
        // ends the wait still records them.
        EXPECT_TRUE(scheduler.runUntil([&] {
            notePositives();
            return model->tasks().unfinishedTaskCount() == 0;
        }));
        return arrived;
    }

    // Declared before the runtime, which takes a reference to it in its initialiser, and so
    // destroyed after it.
    test::ManualScheduler scheduler;
    TaskRuntime runtime{scheduler, WorkerPoolSizes{2, 2}};
    std::shared_ptr<CountingEngine> engine = std::make_shared<CountingEngine>(makeLibraryEngine());
    std::shared_ptr<CountingEngine> thumbnailEngine = std::make_shared<CountingEngine>(makeLibraryEngine());
    // Empty until the constructor has filled the environment, since the model cannot be built from
    // member initialisers alone.
    std::unique_ptr<WorkspaceModel> model;
};

std::shared_ptr<QueueThumbnailAnalysisStore> storeOf(const fs::path& file)
{
    QueueThumbnailAnalysisStore::Seams seams;
    // Ignores the delay and runs the callback inside the submitting call, so the test has no timer
    // to wait for.
    seams.delayedSubmit = [](std::chrono::milliseconds, std::function<void()> fire) { fire(); };  // write at once
    auto store = std::make_shared<QueueThumbnailAnalysisStore>(file, 0, seams);
    // The file is read before writes are allowed, so the store has taken in the existing records
    // before it can replace them. The first time the test calls this, the cache file does not
    // exist yet.
    store->load();
    store->enableWrites();
    return store;
}

// A RAW sibling for a scan: the scan's negative written as a linear DNG.
void writeRawSibling(const fs::path& scan, const fs::path& raw)
{
    // The DNG is made from the scan's own decoded pixels, so both files show the same negative.
    // The picture alone would not tell which was used; the test has to look at the recorded
    // source.
    const brisane::Image negative =
        makeLibraryImageLoader()->loadFullResolution(scan, brisane::DecodePriority::fullResolution, {});
    DNGExportOptions options;
    options.destination = raw;
    DNGExportService::writeDNG(negative, scan, raw.parent_path(), options);
}

// The largest difference between the channels of the pixel at (x, row from the top).
int channelSpread(const brisane::Image& image, int x, int row)
{
    // At least three channels are required, because the first three are read without a check. A
    // fourth is stepped over by the stride and left out of the comparison.
    const cv::Mat& pixels = brisane::imagePixels(image);
    const int channels = pixels.channels();
    // Brings 16-bit values to the 8-bit scale, so one tolerance fits both depths: 65535 / 257 =
    // 255 and 32896 / 257 = 128. Other depths are read as 8-bit.
    auto value = [&](int c) {
        return pixels.depth() == CV_16U ? pixels.ptr<std::uint16_t>(row)[channels * x + c] / 257
                                        : int(pixels.ptr<std::uint8_t>(row)[channels * x + c]);
    };
    // The order of the channels does not matter here. Values of 120, 128 and 123 give a spread of
    // 8, and a pure grey gives 0.
    return std::max({value(0), value(1), value(2)}) - std::min({value(0), value(1), value(2)});
}

TEST(PositiveQueueThumbnailsEndToEnd, ScansAndARawSiblingGetPositivesAndTheStoredAnalysisIsReused)
{
    test::TemporaryDirectory data;
    test::TemporaryDirectory scans;
    const fs::path first = scans / "frame 01.tif";
    const fs::path second = scans / "frame 02.tif";
    const fs::path third = scans / "frame 03.tif";
    const fs::path thirdRaw = scans / "frame 03.dng";
    for (const fs::path& scan : {first, second, third})
        test::writeSyntheticNegative(scan);
    // The third scan alone gets a sibling, so one run covers frames converted from a scan and a
    // frame converted from RAW.
    writeRawSibling(third, thirdRaw);
    const fs::path cacheFile = data / "QueueThumbnailAnalyses.json";

    std::shared_ptr<QueueThumbnailAnalysisStore> store = storeOf(cacheFile);
    {
        // The block destroys the first model before the store is released and the second model is
        // built on the same cache file.
        RealThumbnailServices services(store);
        WorkspaceModel& model = *services.model;
        const brisane::Uuid a = services.addFrame(first);
        const brisane::Uuid b = services.addFrame(second);
        const brisane::Uuid c = services.addFrame(third, thirdRaw);

        // Queued as a, b, c but requested as b, a, c, so the expected result can only be the order
        // of the requests, not that of the queue.
        EXPECT_EQ(services.loadThumbnailsInTurn({b, a, c}), (std::vector<brisane::Uuid>{b, a, c}));

        for (const brisane::Uuid& frame : {a, b, c}) {
            const brisane::Image& thumbnail = model.thumbnails().at(frame);
            EXPECT_LE(std::max(thumbnail.width(), thumbnail.height()), 256);
            // Asserted and not just expected, because the lookups after it use at(), which throws
            // for a missing frame.
            ASSERT_TRUE(model.positiveThumbnails().contains(frame));
            // The recipe kept beside the positive has to equal the job's present one, which shows
            // that the picture is up to date.
            EXPECT_EQ(model.positiveThumbnailRecipes().at(frame), model.job(frame)->recipe);
        }
        // The grey wedge across the middle of each scan comes out grey.
        const brisane::Image& positive = model.positiveThumbnails().at(a);
        // The middle row is the one that crosses the grey wedge.
        const int row = positive.height() / 2;
        for (int patch = 0; patch < 6; ++patch) {
            SCOPED_TRACE(patch);
            // Picks the centre of each of six equal patches: at a width of 240 these are x = 20,
            // 60, 100, 140, 180 and 220. Staying away from the patch borders keeps neighbouring
            // greys out of the sample, and 12 steps out of 255 are allowed as deviation from grey.
            EXPECT_LE(channelSpread(positive, (2 * patch + 1) * positive.width() / 12, row), 12);
        }
        // The RAW sibling was decoded at full size for its own picture and analysed there.
        EXPECT_EQ(model.positiveThumbnailSourceURLs().at(c), thirdRaw);
        // One analysis and one render for each of the three frames; a higher count would mean
        // repeated work.
        EXPECT_EQ(services.thumbnailEngine->analyses.load(), 3);
        EXPECT_EQ(services.thumbnailEngine->renders.load(), 3);
        // The sum is zero only if both counts are, so the workspace engine took no part in making
        // the thumbnails.
        EXPECT_EQ(services.engine->analyses.load() + services.engine->renders.load(), 0);
        EXPECT_TRUE(model.thumbnailAnalyses().contains(c));
    }
    // The record is written to the cache file; a new store reads it there.
    store->lookup(thirdRaw, brisane::QSAnalysisOptions());
    // Gives up the test's own reference; the one handed to the first model went with the block
    // above. The second store then has to get its records from the file.
    store.reset();

    RealThumbnailServices again(storeOf(cacheFile));
    // A new job for the same two paths in a new model, so the stored analysis has to be found
    // without the first model's state.
    const brisane::Uuid c = again.addFrame(third, thirdRaw);
    again.loadThumbnailsInTurn({c});
    EXPECT_TRUE(again.model->positiveThumbnails().contains(c));
    // The analysis comes from the store, but the picture does not: the positive is still rendered
    // once.
    EXPECT_EQ(again.thumbnailEngine->analyses.load(), 0);
    EXPECT_EQ(again.thumbnailEngine->renders.load(), 1);
}

}  // namespace
}  // namespace quessel
