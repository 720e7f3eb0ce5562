// The result assembly and the analysis run: the chain's fallbacks and what survives them, every
// unavailable path, cancellation at each check, the queue, and a real photograph end to end.

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <atomic>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "Brisane/io/ImageDecoding.h"
#include "Brisane/platform/ImageMat.h"
#include "RefinementFixture.h"
#include "SceneClasses.h"
#include "SceneTestSupport.h"
#include "app/scene/CropLayout.h"
#include "app/scene/ImageFeatures.h"
#include "app/scene/RVSceneAnalysisVersion.h"
#include "app/scene/ResultAssembly.h"
#include "app/scene/SceneAnalysisRun.h"
#include "app/scene/SceneClassMaskImage.h"
#include "app/scene/SceneModelContext.h"
#include "app/scene/SceneProxy.h"
#include "app/scene/SkyMaskImage.h"
#include "support/TestPaths.h"

namespace quessel {
namespace {

using namespace RVSceneAnalysis;
using brisane::CancellationToken;

using test::sceneClass::sky, test::sceneClass::tree, test::sceneClass::building;

// Maps of the grid's size, class ids -1…200, subtypes of the water classes only.
void expectInvariants(const Result& result)
{
    // The sizes are asserted before the values are looked at. A failed ASSERT leaves only this
    // helper, so the calling test still goes on to its own checks.
    const auto n = std::size_t(result.width * result.height);
    ASSERT_EQ(result.resolvedClassIDs.size(), n);
    ASSERT_EQ(result.fullClassIDs.size(), n);
    ASSERT_EQ(result.families.size(), n);
    ASSERT_EQ(result.waterSurfaceSubtypes.size(), n);
    for (SceneClassID id : result.resolvedClassIDs)
        ASSERT_TRUE(id == noSceneClass || isModelClassID(id));
    // The three subtypes are the ids of river (148), sea (155) and other water (178); noSceneClass
    // marks a pixel without a water surface.
    for (SceneClassID subtype : result.waterSurfaceSubtypes)
        ASSERT_TRUE(subtype == noSceneClass || subtype == 148 || subtype == 155 || subtype == 178);
}

// A 16 × 12 grid: sky over the top half, trees below.
ClassGrid skyOverTrees(std::int64_t width = 16, std::int64_t height = 12)
{
    ClassGrid grid{std::vector<SceneClassID>(std::size_t(width * height), tree), width, height};
    // The map is row by row, so filling the first half of the entries fills the upper rows: 16 *
    // 12 / 2 = 96 entries are 6 full rows. An odd height would end the sky in the middle of a row
    // when the width is even.
    std::fill_n(grid.classIDs.begin(), width * height / 2, sky);
    return grid;
}

RVSceneImageFeatures skyOverTreesFeatures()
{
    // The features change at row 6, the same row where skyOverTrees changes class. The real stages
    // read both, so the two have to agree for a test to expect that the labels come through
    // unchanged.
    test::SyntheticProxy proxy(16, 12);
    proxy.paint({0, 0, 16, 6}, test::Look{0.25f, 0.32f, 0.43f, -0.4f, 0.4f});
    proxy.paint({0, 6, 16, 6}, test::Look{0.3f, 0.42f, 0.28f, -1.5f, 0.3f, 0.03f, 0.04f});
    return proxy.features;
}

RVSceneAnalysisKey keyFor(std::int64_t width, std::int64_t height)
{
    return {brisane::Uuid{}, width, height, analysisVersion()};
}

// ---- Assembly -----------------------------------------------------------------------------------

TEST(ResultAssembly, WithoutAFullGridTheCropsCastNoVote)
{
    // The nine crops carry usable grids on purpose. With empty crops, a result without classes
    // would not show whether the crops were ignored or simply had nothing to say.
    std::vector<CropPrediction> crops;
    for (const CropPlacement& p : cropLayout(16, 12))
        crops.push_back({p.row, p.column, p.rect, skyOverTrees(4, 4), CropPrediction::Status::available});
    const Result result = assembleResult(keyFor(16, 12), RVSceneImageFeatures::defaultRecord(16, 12), 16, 12,
                                         std::nullopt, crops, std::string("no full frame"));
    expectInvariants(result);
    // The text passed as the last argument comes back as the reason, and the crops stay in the
    // result for inspection although the resolved map holds no class at all.
    EXPECT_EQ(result.modelStatus, RVSceneModelStatus::unavailable("no full frame"));
    EXPECT_EQ(result.resolvedClassIDs, std::vector<SceneClassID>(16 * 12, noSceneClass));
    EXPECT_EQ(result.families, std::vector<RVSceneFamily>(16 * 12, RVSceneFamily::other));
    EXPECT_EQ(result.cropPredictions.size(), 9u);
    EXPECT_EQ(result.cropPredictions[4].status, CropPrediction::Status::available);
    EXPECT_FALSE(result.fullPrediction);
}

TEST(ResultAssembly, AFullGridGivesAnAvailableResult)
{
    // None of the crops was attempted here, so the full grid alone is enough for an available
    // result with both diagnostics filled in.
    const Result result = assembleResult(keyFor(16, 12), skyOverTreesFeatures(), 16, 12, skyOverTrees(),
                                         placeholderCropPredictions(16, 12, CropPrediction::Status::notAttempted),
                                         std::nullopt);
    expectInvariants(result);
    EXPECT_TRUE(result.modelStatus.isAvailable());
    EXPECT_EQ(result.resolvedClassIDs[0], sky);
    EXPECT_EQ(result.resolvedClassIDs[16 * 12 - 1], tree);
    EXPECT_EQ(result.families[0], RVSceneFamily::sky);
    EXPECT_EQ(result.families[16 * 12 - 1], RVSceneFamily::vegetation);
    EXPECT_TRUE(result.waterDiagnostics);
    EXPECT_TRUE(result.skyDiagnostics);
    EXPECT_EQ(result.analysisSourceWidth, 16);

    // A source size of 0 × 0 falls back to the grid's 16 × 12, and an empty crop list is accepted
    // as well.
    const Result sourceless = assembleResult(keyFor(16, 12), skyOverTreesFeatures(), 0, 0, skyOverTrees(), {}, std::nullopt);
    expectInvariants(sourceless);
    EXPECT_EQ(sourceless.analysisSourceWidth, 16);
    EXPECT_EQ(sourceless.analysisSourceHeight, 12);
}

TEST(ResultAssembly, WaterOutputValidity)
{
    const auto output = [](std::vector<SceneClassID> ids, std::vector<SceneClassID> subtypes, bool valid) {
        RVWaterMask::Output out{std::move(ids), std::move(subtypes), {}};
        out.diagnostics.inputWasValid = valid;
        return out;
    };
    // The first output is the valid pattern, and the rejected ones below each break one thing in
    // it: the validity flag, a subtype that is no water class, an id one past the largest (200),
    // and a map one entry short, first the ids and then the subtypes. An empty output is valid
    // when zero pixels are expected.
    EXPECT_TRUE(waterOutputIsValid(output({1, -1}, {155, -1}, true), 2));
    EXPECT_TRUE(waterOutputIsValid(output({}, {}, true), 0));
    EXPECT_FALSE(waterOutputIsValid(output({1, -1}, {155, -1}, false), 2));
    EXPECT_FALSE(waterOutputIsValid(output({1, -1}, {184, -1}, true), 2));
    EXPECT_FALSE(waterOutputIsValid(output({1, 201}, {155, -1}, true), 2));
    EXPECT_FALSE(waterOutputIsValid(output({1}, {155, -1}, true), 2));
    EXPECT_FALSE(waterOutputIsValid(output({1, -1}, {155}, true), 2));
}

// Stages that record their calls and answer as a test tells them.
struct FakeStages {
    std::vector<std::string> calls;
    // The hooks change a real stage's output before the chain sees it. They do nothing by default,
    // so a test sets only the one whose fallback it wants to provoke.
    std::function<void(RVSceneFamilyRefinement::Output&)> refined = [](auto&) {};
    std::function<void(RVWaterMask::Output&)> water = [](auto&) {};
    std::function<void(RVSkyMask::Output&)> sky = [](auto&) {};
    std::function<void(std::vector<bool>&)> clear = [](auto&) {};

    AssemblyStages stages()
    {
        // The fake starts as a copy of the real stages, then has its members replaced. The
        // wrappers hold their own copy of the real ones, because the local is gone by the time
        // assembly calls them; they also hold this object's address, so it must outlive the
        // assembly.
        AssemblyStages real = AssemblyStages::real(), fake = real;
        fake.refine = [this, real](const auto& f, const auto& r) {
            // The call is recorded before the real stage runs and before the hook edits its
            // output, so the list shows the order in which the chain enters its stages.
            calls.push_back("refine");
            auto out = real.refine(f, r);
            refined(out);
            return out;
        };
        fake.clearPavement = [this, real](const auto& f, const auto& r) {
            calls.push_back("clearPavement");
            auto out = real.clearPavement(f, r);
            clear(out);
            return out;
        };
        fake.growWaterSurface = [this, real](const auto& f, const auto& r, const auto& o) {
            calls.push_back("growWaterSurface");
            auto out = real.growWaterSurface(f, r, o);
            water(out);
            return out;
        };
        // This stage has no hook. Tests steer it through its input, the protected pixels that the
        // refined hook sets.
        fake.protectBuiltStructure = [this, real](const auto& f, const auto& r, const auto& o) {
            calls.push_back("protectBuiltStructure");
            return real.protectBuiltStructure(f, r, o);
        };
        fake.refineSky = [this, real](const auto& f, const auto& r, const auto& o, bool full, const auto& s) {
            calls.push_back("refineSky");
            auto out = real.refineSky(f, r, o, full, s);
            sky(out);
            return out;
        };
        return fake;
    }

    Result assemble()
    {
        // The grid and features are those of a clean sky-over-trees scene, so a stage's fallback
        // appears only when a hook has damaged its output.
        return assembleResult(keyFor(16, 12), skyOverTreesFeatures(), 16, 12, skyOverTrees(),
                              placeholderCropPredictions(16, 12, CropPrediction::Status::notAttempted), std::nullopt,
                              stages());
    }
};

TEST(ResultAssembly, TheChainRunsInOrder)
{
    FakeStages fake;
    test::SceneLog log;
    const Result result = fake.assemble();
    expectInvariants(result);
    // The vector comparison checks order and number together: a stage that ran twice or was left
    // out would fail it. The empty log below shows that no fallback was taken on the way.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"refine", "clearPavement", "growWaterSurface",
                                                    "protectBuiltStructure", "refineSky"}));
    EXPECT_TRUE(log.lines().empty());
}

TEST(ResultAssembly, EachStageFallsBackAsWritten)
{
    {
        SCOPED_TRACE("family refinement rejects its input");
        FakeStages fake;
        // Besides clearing the flag, the hook fills the map with 5. That is a valid model id, so
        // expectInvariants would accept it, and only the comparison with fullClassIDs shows that
        // the rejected map was not used.
        fake.refined = [](auto& out) {
            out.diagnostics.inputWasValid = false;
            std::fill(out.classIDs.begin(), out.classIDs.end(), 5);
        };
        test::SceneLog log;
        const Result result = fake.assemble();
        expectInvariants(result);
        // A rejected refinement skips the pavement and both water-related steps, but sky
        // refinement still runs, on the full-frame classes.
        EXPECT_EQ(fake.calls, (std::vector<std::string>{"refine", "refineSky"}));
        EXPECT_EQ(log.lines(), std::vector<std::string>{"RVSceneAnalysis: Family refinement rejected inconsistent "
                                                        "evidence; preserving full-frame ownership"});
        EXPECT_EQ(result.resolvedClassIDs, result.fullClassIDs);
        // The water stage did not run, so its diagnostics are present with default values and not
        // absent as they are in a cancelled result.
        EXPECT_EQ(result.waterDiagnostics, RVWaterMask::Diagnostics{});
    }
    {
        SCOPED_TRACE("water output with a subtype 184");
        FakeStages fake;
        fake.water = [](auto& out) {
            // 191 of the 192 subtypes are good and only entry 7 is not. The whole surface is still
            // dropped, not just the one pixel.
            std::fill(out.surfaceSubtypes.begin(), out.surfaceSubtypes.end(), 155);
            out.surfaceSubtypes[7] = 184;
            out.diagnostics.surfacePixels = 191;
        };
        test::SceneLog log;
        const Result result = fake.assemble();
        expectInvariants(result);
        EXPECT_EQ(log.lines(), std::vector<std::string>{"RVSceneAnalysis: Water surface output was invalid; "
                                                        "delivering no surface"});
        EXPECT_EQ(result.waterSurfaceSubtypes, std::vector<SceneClassID>(16 * 12, noSceneClass));
        // The diagnostics of the rejected output are kept: 191 is the count the hook wrote,
        // although the delivered surface is empty.
        EXPECT_EQ(result.waterDiagnostics->surfacePixels, 191);
    }
    {
        SCOPED_TRACE("protected pixels of another size");
        FakeStages fake;
        // Five entries cannot be matched to 192 pixels. All five are true, so a chain that used
        // them anyway would put buildings into the map, which the count below would find.
        fake.refined = [](auto& out) { out.protectedBuiltWaterPixels.assign(5, true); };
        test::SceneLog log;
        const Result result = fake.assemble();
        expectInvariants(result);
        EXPECT_EQ(log.lines(), std::vector<std::string>{"RVSceneAnalysis: Protected Building structure was invalid; "
                                                        "preserving family resolution"});
        EXPECT_EQ(std::count(result.resolvedClassIDs.begin(), result.resolvedClassIDs.end(), building), 0);
        EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "protectBuiltStructure"), 0);
    }
    {
        SCOPED_TRACE("a sky map one entry short");
        FakeStages fake;
        fake.sky = [](auto& out) {
            // The short map holds 3, a valid id, in its remaining 191 entries. Finding sky at
            // pixel 0 therefore proves that the map was dropped as a whole and not copied as far
            // as it went.
            std::fill(out.classIDs.begin(), out.classIDs.end(), 3);
            out.classIDs.pop_back();
            out.diagnostics.expandedPixels = 77;
        };
        test::SceneLog log;
        const Result result = fake.assemble();
        expectInvariants(result);
        EXPECT_EQ(log.lines(), std::vector<std::string>{"RVSceneAnalysis: Sky refinement returned an invalid ownership "
                                                        "map; preserving semantic resolution"});
        EXPECT_EQ(result.resolvedClassIDs[0], sky);
        EXPECT_EQ(result.skyDiagnostics->expandedPixels, 77);
    }
}

TEST(ResultAssembly, ProtectedPixelsOutliveTheSkyAndTheSecondPassWinsOverThem)
{
    for (const bool cleared : {false, true}) {
        SCOPED_TRACE(cleared);
        FakeStages fake;
        // Pixel 100 is row 6, column 4 (6 * 16 + 4), in the first row of trees. The hooks make
        // three stages claim it: the refinement protects it as built, the sky stage calls it sky,
        // and the pavement pass may clear it.
        fake.refined = [](auto& out) { out.protectedBuiltWaterPixels[100] = true; };
        fake.sky = [](auto& out) { out.classIDs[100] = sky; };
        fake.clear = [&](auto& out) {
            ASSERT_EQ(out.size(), 16u * 12u);
            // Written in both rounds, so the real pass's own answer for this pixel cannot decide
            // the outcome.
            out[100] = cleared;
        };
        const Result result = fake.assemble();
        // Building wins over the later sky label, and a cleared pixel wins over building and ends
        // without a class.
        EXPECT_EQ(result.resolvedClassIDs[100], cleared ? noSceneClass : building);
    }
}

// ---- The run ----------------------------------------------------------------------------------------

// A model whose every prediction is a 4 × 4 map: sky over the top half, trees below. It counts its
// predictions and can cancel a token or fail on a given one.
class CountingModel : public SceneSegmentationModel {
public:
    std::optional<brisane::Tensor> semanticPredictions(const brisane::Image&) const override
    {
        // Calls count from 1. Call 1 is the full frame and calls 2 to 10 are the nine crops, so
        // crop index i belongs to call i + 2.
        const int call = ++calls;
        // The prediction still returns its map after cancelling. The run therefore has to notice
        // the token itself and cannot rely on the model to fail.
        if (call == cancelOnCall)
            token.cancel();
        if (failingCalls.count(call))
            return std::nullopt;
        std::vector<float> ids(16, float(tree));
        std::fill_n(ids.begin(), 8, float(sky));
        return brisane::Tensor::fromFloats({4, 4}, ids);
    }
    // Mutable because the interface's prediction method is const, while the count has to change in
    // it.
    mutable std::atomic<int> calls = 0;
    // 0 matches no call, since the first one is numbered 1.
    int cancelOnCall = 0;
    std::set<int> failingCalls;
    CancellationToken token;
};

void writeModelFile(const std::filesystem::path& folder)
{
    std::filesystem::path file = folder / detrResourceName;
    // += appends to the file name without a separator and keeps any dot already in it, where
    // replace_extension would cut the name at its last dot.
    file += ".onnx";
    // The temporary stream closes at the end of the statement, so the file is complete on return.
    // Its content is no model, which is enough because Runner supplies its own loader.
    std::ofstream(file) << "a model";
}

struct Runner {
    // Declared before the context and so destroyed after it: the folder outlives the context that
    // was given its path.
    test::TemporaryDirectory folder;
    std::shared_ptr<CountingModel> model = std::make_shared<CountingModel>();
    int loads = 0;
    std::unique_ptr<SceneModelContext> context;
    brisane::Image image = test::imageOf([] {
        cv::Mat pixels(48, 64, CV_8UC3, cv::Scalar(60, 90, 40));
        pixels(cv::Rect(0, 0, 64, 24)).setTo(cv::Scalar(120, 160, 230));
        return pixels;
    }());

    explicit Runner(bool installed = true, bool loads_ = true)
    {
        // Without the file the context finds no model and the loader is not called. With loads_
        // false the file is there but the loader throws, which gives the other kind of failure.
        if (installed)
            writeModelFile(folder.path());
        // The loader keeps this object's address to count its calls, so a Runner must stay where
        // it was built.
        context = std::make_unique<SceneModelContext>(
            brisane::ModelFolders{folder.path()},
            [this, loads_](const std::filesystem::path&) -> std::shared_ptr<const SceneSegmentationModel> {
                // Counted before the throw, so a failed load is seen as one attempt.
                ++loads;
                if (!loads_)
                    throw std::runtime_error("not a model");
                return model;
            });
    }
    Result run(const RVSceneAnalysisKey& key, std::function<RVSceneImageFeatures(const brisane::Image&)> features = {})
    {
        // An empty features function leaves the run to compute the features itself. The token is
        // the model's own, which is how a prediction can cancel the run it belongs to.
        return runAnalysis(image, key, RunContext{*context, std::move(features)}, model->token);
    }
};

TEST(SceneAnalysisRun, APredictedImageGivesAnAvailableResult)
{
    Runner runner;
    const Result result = runner.run(keyFor(64, 48));
    expectInvariants(result);
    EXPECT_TRUE(result.modelStatus.isAvailable());
    // One full-frame prediction and nine crops.
    EXPECT_EQ(runner.model->calls, 10);
    ASSERT_EQ(result.cropPredictions.size(), 9u);
    for (const CropPrediction& crop : result.cropPredictions)
        EXPECT_EQ(crop.status, CropPrediction::Status::available);
    EXPECT_EQ(result.resolvedClassIDs[0], sky);
    EXPECT_EQ(result.resolvedClassIDs[64 * 48 - 1], tree);
    EXPECT_EQ(result.width, 64);
}

TEST(SceneAnalysisRun, UnavailablePathsSayWhy)
{
    struct Case {
        const char* name;
        RVSceneAnalysisKey key;
        bool installed, loadable, featuresFail;
        std::string message;
        CropPrediction::Status cropStatus;
        int loads;
    };
    // The cases follow the run's order of checks. A wrong key or failed features stop it before
    // the model is asked for, so the crops are notAttempted and nothing is loaded; a missing or
    // broken model gives modelUnavailable, and only the broken one reaches the loader.
    const Case cases[] = {
        {"an older analysis version", {brisane::Uuid{}, 64, 48, "older"}, true, true, false,
         "The scene-analysis source key does not match this image proxy.", CropPrediction::Status::notAttempted, 0},
        {"a proxy one pixel wider than the key", keyFor(63, 48), true, true, false,
         "The scene-analysis source key does not match this image proxy.", CropPrediction::Status::notAttempted, 0},
        {"no feature buffer", keyFor(64, 48), true, true, true, "The scene-analysis image buffer could not be created.",
         CropPrediction::Status::notAttempted, 0},
        {"the model missing", keyFor(64, 48), false, true, false, "DETR model is missing from the application bundle.",
         CropPrediction::Status::modelUnavailable, 0},
        {"the model not loadable", keyFor(64, 48), true, false, false, "DETR model could not be loaded.",
         CropPrediction::Status::modelUnavailable, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Runner runner(c.installed, c.loadable);
        const auto failing = [](const brisane::Image&) -> RVSceneImageFeatures { throw std::runtime_error("no memory"); };
        const Result result = runner.run(c.key, c.featuresFail ? failing : std::function<RVSceneImageFeatures(const brisane::Image&)>{});
        expectInvariants(result);
        EXPECT_EQ(result.modelStatus, RVSceneModelStatus::unavailable(c.message));
        EXPECT_EQ(runner.loads, c.loads);
        EXPECT_EQ(runner.model->calls, 0);
        ASSERT_EQ(result.cropPredictions.size(), 9u);
        EXPECT_EQ(result.cropPredictions[0].status, c.cropStatus);
        // Sized by the result itself, because in one case the key's width (63) and the image's
        // (64) differ.
        EXPECT_EQ(result.fullClassIDs, std::vector<SceneClassID>(std::size_t(result.width * result.height), noSceneClass));
        EXPECT_FALSE(result.fullPrediction);
    }
}

TEST(SceneAnalysisRun, AFailedFullFrameKeepsTheCropsButCastsNoVote)
{
    Runner runner;
    // Call 1 is the full frame. The crops are still predicted after it fails, but without a full
    // grid the map stays empty.
    runner.model->failingCalls = {1};
    const Result result = runner.run(keyFor(64, 48));
    expectInvariants(result);
    EXPECT_EQ(result.modelStatus,
              RVSceneModelStatus::unavailable("DETR full-frame inference did not produce a valid semantic map."));
    EXPECT_EQ(result.fullClassIDs, std::vector<SceneClassID>(64 * 48, noSceneClass));
    for (const CropPrediction& crop : result.cropPredictions)
        EXPECT_EQ(crop.status, CropPrediction::Status::available);

    Runner cropFails;
    // Call 3 is the second crop, index 1. One failed crop is marked in its own status and leaves
    // the result available.
    cropFails.model->failingCalls = {3};
    const Result oneCropFailed = cropFails.run(keyFor(64, 48));
    EXPECT_TRUE(oneCropFailed.modelStatus.isAvailable());
    EXPECT_EQ(oneCropFailed.cropPredictions[1].status, CropPrediction::Status::inferenceFailed);
}

TEST(SceneAnalysisRun, CancellationAtEachCheckGivesTheCancelledResult)
{
    struct Case {
        const char* name;
        int cancelOnPrediction;  // 0: before the run, -1: while the features are computed, -2: while loading
        int predictions;
    };
    // The last column is the number of predictions begun before the run stopped. A cancelled call
    // is included: cancelling in the third crop gives 1 + 3 = 4, so the fourth crop must not
    // start.
    const Case cases[] = {
        {"before the run", 0, 0},
        {"during the features", -1, 0},
        {"during the model load", -2, 0},
        {"during the full-frame prediction", 1, 1},
        {"during the third crop", 4, 4},
        {"during the last crop", 10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Runner runner;
        std::function<RVSceneImageFeatures(const brisane::Image&)> features;
        if (c.cancelOnPrediction == 0)
            runner.model->token.cancel();
        else if (c.cancelOnPrediction == -1)
            features = [&](const brisane::Image& image) {
                // The token is cancelled first and valid features are still returned, so only a
                // check after this step can stop the run before its first prediction.
                runner.model->token.cancel();
                return imageFeatures(image);
            };
        else if (c.cancelOnPrediction == -2)
            runner.context = std::make_unique<SceneModelContext>(brisane::ModelFolders{runner.folder.path()},
                                                                 [&](const std::filesystem::path&) {
                                                                     // The loader cancels but hands back a usable model,
                                                                     // so the run must check the token again between
                                                                     // loading and predicting.
                                                                     runner.model->token.cancel();
                                                                     return runner.model;
                                                                 });
        else
            runner.model->cancelOnCall = c.cancelOnPrediction;
        const Result result = runner.run(keyFor(64, 48), features);
        expectInvariants(result);
        EXPECT_EQ(result.modelStatus, RVSceneModelStatus::cancelled());
        EXPECT_EQ(runner.model->calls, c.predictions);
        EXPECT_FALSE(result.waterDiagnostics);
        EXPECT_FALSE(result.skyDiagnostics);
        EXPECT_FALSE(result.fullPrediction);
        ASSERT_EQ(result.cropPredictions.size(), 9u);
        // Even when all ten predictions were made, as in the last case, the cancelled result shows
        // none of them. Only the source size is still filled in.
        for (const CropPrediction& crop : result.cropPredictions)
            EXPECT_EQ(crop.status, CropPrediction::Status::notAttempted);
        EXPECT_EQ(result.resolvedClassIDs, std::vector<SceneClassID>(64 * 48, noSceneClass));
        EXPECT_EQ(result.analysisSourceWidth, 64);
    }
}

TEST(SceneAnalysisRun, RunsOnTheSceneQueueOneAtATime)
{
    Runner runner;
    std::mutex mutex;
    std::vector<std::string> order;
    // The first promise reports that the first analysis is inside its features; the second keeps
    // it there until the test lets it go.
    std::promise<void> firstEntered, releaseFirst;
    std::shared_future<void> release = releaseFirst.get_future().share();
    const auto features = [&](const std::string& name, bool holds) {
        // name and holds are copied because they are parameters of the outer lambda and are gone
        // when the run calls this one. The rest are locals of the test, which outlive both runs.
        return [&, name, holds](const brisane::Image& image) {
            EXPECT_TRUE(RVSceneAnalysis::queue().isCurrent());
            {
                // The lock ends with this block, before the wait below. If it were held while
                // waiting, a second run that entered too early would block on the mutex and its
                // overlap would not be recorded.
                std::lock_guard lock(mutex);
                order.push_back(name + " in");
            }
            if (holds) {
                firstEntered.set_value();
                release.wait();
            }
            auto f = imageFeatures(image);
            std::lock_guard lock(mutex);
            order.push_back(name + " out");
            return f;
        };
    };
    CancellationToken token;
    // The async policy is needed: a deferred task would start only at get(), and the wait for
    // firstEntered would not end.
    auto first = std::async(std::launch::async, [&] {
        return analyze(runner.image, keyFor(64, 48), RunContext{*runner.context, features("first", true)}, token);
    });
    // The second run starts only after the first holds the queue, which makes the expected order
    // certain.
    firstEntered.get_future().wait();
    auto second = std::async(std::launch::async, [&] {
        return analyze(runner.image, keyFor(64, 48), RunContext{*runner.context, features("second", false)}, token);
    });
    // A correct queue passes however long this takes; a pause that is too short could only miss an
    // overlap, not report a false one.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // room for a second run to start wrongly
    releaseFirst.set_value();
    EXPECT_TRUE(first.get().modelStatus.isAvailable());
    EXPECT_TRUE(second.get().modelStatus.isAvailable());
    EXPECT_EQ(order, (std::vector<std::string>{"first in", "first out", "second in", "second out"}));

    // A work item of the queue runs its analysis inline.
    const Result inside = RVSceneAnalysis::queue().sync([&] { return analyze(runner.image, keyFor(64, 48), RunContext{*runner.context}, token); });
    // The queue runs one item at a time, so an analysis that waited for its own queue would hang.
    // Reaching this line is part of the check.
    EXPECT_TRUE(inside.modelStatus.isAvailable());
}

}  // namespace
}  // namespace quessel
