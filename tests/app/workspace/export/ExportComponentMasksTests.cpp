// The masks an export renders with: the preview's cached bitmaps merged with the pass made for
// the export (unusable keys left out, a cancelled scene analysis voiding the keys it fed, a
// replayed people mask only while it fits its component and rotation), and the refusal of the
// first enabled layer with adjustments whose detected mask could not be prepared, with its
// reason word for word.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/model/QSAnalysisOptions.h"
#include "Brisane/model/SemanticMaskReplayKey.h"
#include "app/scene/GrayMaskImage.h"
#include "app/scene/RVSceneAnalysisResult.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/export/ExportMaskPreparation.h"
#include "app/workspace/segmentation/SemanticMaskCurrency.h"
#include "support/workspace/ModelTestBench.h"
#include "tests/app/workspace/export/TaskOutcome.h"

namespace quessel {
namespace {

using brisane::MaskComponent;
using brisane::MaskKind;
using brisane::PersonRegion;
using Failure = WorkspaceModel::MaskDetectorFailure;
using Status = SemanticReplayStatus;

// Fills mask layers and an export preparation by hand, asks the model for the masks to render
// with, and checks either the returned bitmaps or the exact refusal sentence. Most tests go
// through the fixture's helper, which turns a thrown refusal into text and keeps the returned
// masks for the checks that follow. Table rows vary what the preview's caches and the export's own
// pass hold for one component. The last two tests queue a real frame, to check the rotation used
// for an export and when the model may reuse the preview's caches.
brisane::Image grayMask(std::uint8_t value)
{
    const std::array<std::uint8_t, 4> bytes{value, value, value, value};
    return makeGrayMaskImage(bytes, 2, 2);
}

// A people component with one anchor and a model version, so that a replay key can be built from
// it. Without regions it stands for whole people; with regions, a replay must also record the
// rotation it was analysed at.
MaskComponent person(std::vector<PersonRegion> regions = {})
{
    MaskComponent result(MaskKind::person);
    brisane::SemanticInstanceAnchor anchor;
    anchor.areaFraction = 0.2;
    result.semanticAnchors = {anchor};
    result.semanticMaskVersion = "people-1";
    result.personRegions = std::move(regions);
    return result;
}

// An exposure of 0 leaves the layer without adjustments, and such a layer can't cause a refusal.
// The defaults give an enabled, adjusted layer, the kind that can.
brisane::MaskLayer layerOf(std::string name, std::vector<MaskComponent> components, bool enabled = true,
                           bool adjusted = true)
{
    brisane::MaskLayer layer(std::move(name));
    layer.components = std::move(components);
    layer.enabled = enabled;
    layer.exposure = adjusted ? 0.5 : 0;
    return layer;
}

// The key is taken from the component passed in, so the replay fits that component as it is now.
// Passing an altered copy instead yields a replay that no longer fits. The rotation stays absent
// unless given, which is what a component without regions requires.
SemanticSegmentationResult replayOf(const MaskComponent& component, const brisane::Image& mask, Status status,
                                    std::optional<int> rotation = std::nullopt,
                                    std::optional<Failure> couldNotRun = std::nullopt)
{
    SemanticSegmentationResult replay;
    replay.key = brisane::SemanticMaskReplayKey(component);
    replay.personRegionRotationDegrees = rotation;
    replay.resolution.mask = mask;
    replay.resolution.status = status;
    replay.couldNotRun = couldNotRun;
    return replay;
}

// Only the model status is set, since these tests use the analysis just to say whether the pass's
// scene masks may be used.
SharedSceneAnalysisResult sceneAnalysis(RVSceneModelStatus status)
{
    auto result = std::make_shared<RVSceneAnalysis::Result>();
    result->modelStatus = std::move(status);
    return result;
}

// Pass bitmaps, outcomes and failure records are filed under such a key, whereas the masks handed
// to the export are filed by component id. Background components look up the subject key too.
const EditorSegmentationKey subjectKey{MaskKind::subject, {}};
const EditorSegmentationKey skyKey{MaskKind::sky, {}};

class ExportComponentMasksTest : public testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so every test starts with its own model and
    // an empty mask map.
    ExportComponentMasksTest() { bench.makeModel(); }

    // The refusal's sentence, or none when the export may go on.
    std::optional<std::string> refusal(const brisane::NegativeConversionRecipe& recipe,
                                       const ExportMaskPreparation& preparation)
    {
        // The map is assigned only when the call returns. After a refusal it still holds the masks
        // of the previous successful call, so look at it only once this helper has returned no
        // sentence.
        try {
            masks = bench.model().exportComponentMasks(recipe, preparation);
            return std::nullopt;
        } catch (const ExportMaskRefusal& refused) {
            // The text is copied into a string because the pointer from what() need not outlive
            // the exception, which ends with this handler.
            return std::string(refused.what());
        }
    }

    test::ModelTestBench bench;
    std::map<brisane::Uuid, brisane::Image> masks;
};

TEST_F(ExportComponentMasksTest, TheRefusalNamesTheKindAndLayerAndAddsOnlyAReasonWithText)
{
    EXPECT_STREQ(ExportMaskRefusal::maskNotPrepared("People", "Faces", "The People region model is unavailable.").what(),
                 "Its People mask (layer \"Faces\") could not be prepared, so nothing was written. The People region "
                 "model is unavailable.");
    // Quotes inside a layer name are kept as they are, without escaping. An empty reason reads
    // exactly like an absent one: the sentence ends at "written." with no trailing space.
    EXPECT_STREQ(ExportMaskRefusal::maskNotPrepared("Sky", "Sky \"blue\"", std::string()).what(),
                 "Its Sky mask (layer \"Sky \"blue\"\") could not be prepared, so nothing was written.");
    EXPECT_STREQ(ExportMaskRefusal::maskNotPrepared("Sky", "Sky", std::nullopt).what(),
                 "Its Sky mask (layer \"Sky\") could not be prepared, so nothing was written.");
}

TEST_F(ExportComponentMasksTest, SubjectAndSceneKindsByTheirKeyFromTheCacheOrThePass)
{
    // Each source gets its own bitmap, 200 for the cache and 100 for the pass, so a row can tell
    // which of them won.
    const brisane::Image cached = grayMask(200);
    const brisane::Image fresh = grayMask(100);
    const MaskComponent subject(MaskKind::subject);
    const MaskComponent sky(MaskKind::sky);
    const std::string prefix = "Its Sky mask (layer \"Mask\") could not be prepared, so nothing was written.";
    const std::string unavailable = "The sky model is missing.";

    struct Row {
        const char* label;
        std::function<void(ExportMaskPreparation&)> prepare;
        std::optional<std::string> refusal;  // none: the sky component gets `expected`
        std::optional<brisane::Image> expected;
    };
    // Starts an empty pass and returns a reference into the preparation. Calling it again would
    // replace the pass and drop what was filled in, so each row calls it once and then goes on
    // through p.pass.
    const auto withPass = [&](ExportMaskPreparation& preparation) -> SegmentationResult& {
        preparation.pass.emplace();
        return *preparation.pass;
    };
    const std::vector<Row> rows{
        {"nothing prepared", [](auto&) {}, prefix, std::nullopt},
        {"the cached bitmap", [&](auto& p) { p.cachedBitmaps[sky.id] = cached; }, std::nullopt, cached},
        {"the pass's bitmap over the cached one",
         [&](auto& p) {
             // Both sources hold a sky mask. The scene analysis finished with its model available,
             // so the pass's 100 replaces the cached 200.
             p.cachedBitmaps[sky.id] = cached;
             withPass(p).keys[skyKey] = fresh;
             p.pass->sceneAnalysis = sceneAnalysis(RVSceneModelStatus::available());
         },
         std::nullopt, fresh},
        {"a cancelled scene analysis voids the pass's sky: the cached one stays",
         [&](auto& p) {
             p.cachedBitmaps[sky.id] = cached;
             withPass(p).keys[skyKey] = fresh;
             // Same bitmaps as the row above, but the cancelled analysis discards the pass's sky
             // entry before the merge. The cached 200 stays and the export goes on.
             p.pass->sceneAnalysis = sceneAnalysis(RVSceneModelStatus::cancelled());
         },
         std::nullopt, cached},
        {"a cancelled scene analysis and no cache",
         [&](auto& p) {
             withPass(p).keys[skyKey] = fresh;
             // With the pass's sky discarded and nothing cached, no mask is left. A cancellation
             // gives no reason of its own, so the sentence stays bare.
             p.pass->sceneAnalysis = sceneAnalysis(RVSceneModelStatus::cancelled());
         },
         prefix, std::nullopt},
        {"the pass's unavailable outcome: its bitmap is not used and its message is the reason",
         [&](auto& p) {
             p.cachedBitmaps[sky.id] = cached;
             withPass(p).keys[skyKey] = fresh;
             // An unavailable outcome outweighs both bitmaps, the pass's own and the cached one,
             // so the export can't quietly fall back to the older mask.
             p.pass->outcomes[skyKey] = EditorSegmentationOutcome::unavailable(unavailable);
         },
         prefix + " " + unavailable, std::nullopt},
        {"the preview's advice is cut from a cached unavailable outcome",
         [&](auto& p) {
             p.cachedBitmaps[sky.id] = cached;
             // The second sentence describes what the preview did with the mask, which isn't true
             // of a refused export. Only "The sky model is missing." remains as the reason.
             p.cachedOutcomes[skyKey] = EditorSegmentationOutcome::unavailable(
                 unavailable + " The mask was left inactive instead of being mistaken for photographic absence.");
         },
         prefix + " " + unavailable, std::nullopt},
        {"a model that could not load is told how to recover",
         [&](auto& p) {
             // For this message the refusal adds a sentence on how to recover; the missing-model
             // message in the rows above gets none.
             p.cachedOutcomes[skyKey] = EditorSegmentationOutcome::unavailable("The DETR model could not be loaded.");
         },
         prefix + " The DETR model could not be loaded. Quit and reopen Quessel to try again.", std::nullopt},
        {"the pass's outcome wins over the cached one",
         [&](auto& p) {
             p.cachedBitmaps[sky.id] = cached;
             p.cachedOutcomes[skyKey] = EditorSegmentationOutcome::unavailable(unavailable);
             withPass(p).keys[skyKey] = fresh;
             // Outcomes are merged by key with the pass on top. The cached "unavailable" is
             // replaced by "present", so the pass's bitmap goes through.
             p.pass->outcomes[skyKey] = EditorSegmentationOutcome::present();
             p.pass->sceneAnalysis = sceneAnalysis(RVSceneModelStatus::available());
         },
         std::nullopt, fresh},
        {"a cached could-not-run record",
         [&](auto& p) {
             p.cachedBitmaps[sky.id] = cached;
             // A failure record refuses even though a cached bitmap exists for the same component.
             // Its reason text comes from the failure value, here the positive that could not be
             // prepared.
             p.cachedCouldNotRun[skyKey] = Failure::noPositive;
         },
         prefix + " The positive the mask detector reads could not be prepared for this frame; exporting again will "
                  "try once more.",
         std::nullopt},
        {"a pass's bitmap without a record clears the cached record",
         [&](auto& p) {
             // The pass delivered a sky bitmap and recorded no failure for that key, so the older
             // failure no longer applies. Keeping it would block an export whose mask has just
             // been made.
             p.cachedCouldNotRun[skyKey] = Failure::detectorFailed;
             withPass(p).keys[skyKey] = fresh;
             p.pass->sceneAnalysis = sceneAnalysis(RVSceneModelStatus::available());
         },
         std::nullopt, fresh},
        {"the pass's record",
         [&](auto& p) {
             withPass(p).keys[skyKey] = fresh;
             // Here the bitmap and the failure come from the same pass, and the failure decides.
             p.pass->couldNotRun[skyKey] = Failure::detectorFailed;
         },
         prefix + " The detector could not run on this frame; exporting again will try once more.", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // The rows share one sky component and so one id. A new preparation for each row keeps
        // bitmaps and records from leaking into the next.
        ExportMaskPreparation preparation;
        row.prepare(preparation);
        brisane::NegativeConversionRecipe recipe;
        recipe.maskLayers = {layerOf("Mask", {sky})};
        EXPECT_EQ(refusal(recipe, preparation), row.refusal);
        if (row.expected) {
            // The assertion comes before at(), which would throw on a missing id. When it fails it
            // ends the whole test, so later rows don't run.
            ASSERT_TRUE(masks.contains(sky.id));
            EXPECT_TRUE(masks.at(sky.id).isSameImage(*row.expected));
        }
    }

    // A subject's bitmap from the pass; the background shares the subject's key.
    ExportMaskPreparation preparation;
    preparation.pass.emplace();
    preparation.pass->keys[subjectKey] = fresh;
    const MaskComponent background(MaskKind::background);
    brisane::NegativeConversionRecipe recipe;
    // Only the subject key is filled, yet both components receive the same bitmap under their own
    // ids.
    recipe.maskLayers = {layerOf("Subject", {subject, background})};
    EXPECT_EQ(refusal(recipe, preparation), std::nullopt);
    EXPECT_TRUE(masks.at(subject.id).isSameImage(fresh));
    EXPECT_TRUE(masks.at(background.id).isSameImage(fresh));
}

TEST_F(ExportComponentMasksTest, PeopleMasksByTheirReplayStatusAndFit)
{
    const brisane::Image cached = grayMask(200);
    const brisane::Image fresh = grayMask(100);
    // The two components differ only in their regions, and that decides which rotation a replay
    // must carry: none for the plain one, the recipe's for the one with facial skin.
    const MaskComponent plain = person();
    const MaskComponent faces = person({PersonRegion::facialSkin});
    const std::string prefix = "Its People mask (layer \"People\") could not be prepared, so nothing was written.";

    struct Row {
        const char* label;
        MaskComponent component;
        std::function<void(const MaskComponent&, ExportMaskPreparation&)> prepare;
        std::optional<std::string> refusal;
        std::optional<brisane::Image> expected;
    };
    const std::vector<Row> rows{
        {"a region model that is missing refuses even with a bitmap", plain,
         [&](const auto& c, auto& p) {
             p.pass.emplace();
             // The replay fits the component and brings a bitmap, but its status alone is enough
             // to refuse.
             p.pass->semantic[c.id] = replayOf(c, fresh, Status::personRegionModelUnavailable);
         },
         prefix + " The People region model is unavailable.", std::nullopt},
        {"provenance that is missing refuses", plain,
         [&](const auto& c, auto& p) {
             p.cachedBitmaps[c.id] = cached;
             // A status remembered by the preview counts as much as one from the pass: the cached
             // bitmap doesn't save the export.
             p.cachedSemanticStatuses[c.id] = Status::missingOrUnknownProvenance;
         },
         prefix + " The stored mask provenance is missing or unsupported.", std::nullopt},
        {"stored regions the model does not make refuse", faces,
         [&](const auto& c, auto& p) {
             p.pass.emplace();
             // The rotation of 0 matches the recipe's, so the replay is accepted as fitting and
             // its status supplies the reason. With an unfitting rotation the refusal would carry
             // no reason.
             p.pass->semantic[c.id] = replayOf(c, grayMask(0), Status::unsupportedPersonRegion, 0);
         },
         prefix + " One or more stored People regions are not supported by this model.", std::nullopt},
        {"a replay that matched nobody safely refuses even with a bitmap", plain,
         [&](const auto& c, auto& p) {
             p.pass.emplace();
             p.pass->semantic[c.id] = replayOf(c, fresh, Status::unmatchedOrAmbiguous);
         },
         prefix + " The intended instance could not be matched safely.", std::nullopt},
        {"a replay that found no instances refuses", plain,
         [&](const auto& c, auto& p) {
             p.pass.emplace();
             p.pass->semantic[c.id] = replayOf(c, grayMask(0), Status::noInstances);
         },
         prefix + " No matching instances were found.", std::nullopt},
        {"a cached mask without identity evidence refuses", plain,
         [&](const auto& c, auto& p) {
             p.cachedBitmaps[c.id] = cached;
             p.cachedSemanticStatuses[c.id] = Status::missingIdentityEvidence;
         },
         prefix + " The stored mask has no reusable identity evidence.", std::nullopt},
        {"no instances because the detector failed tells the failure", plain,
         [&](const auto& c, auto& p) {
             p.pass.emplace();
             // Both a status and a failure are present, and the failure is the one told. "No
             // matching instances were found." would mislead here, because the detector never
             // finished looking.
             p.pass->semantic[c.id] =
                 replayOf(c, grayMask(0), Status::noInstances, std::nullopt, Failure::detectorFailed);
         },
         prefix + " The detector could not run on this frame; exporting again will try once more.", std::nullopt},
        {"regions only partly resolved export as they are", faces,
         [&](const auto& c, auto& p) {
             p.pass.emplace();
             // Unlike the other incomplete results, a partly resolved one counts as usable, so its
             // bitmap is exported without a refusal.
             p.pass->semantic[c.id] = replayOf(c, fresh, Status::partiallyResolvedPersonRegions, 0);
         },
         std::nullopt, fresh},
        {"a replay for what the component held before is not used", plain,
         [&](const auto& c, auto& p) {
             MaskComponent before = c;
             // Changing the version changes the replay key, so the pass's bitmap of 100 no longer
             // belongs to the component. It is left out and the cached 200 is used.
             before.semanticMaskVersion = "people-0";
             p.cachedBitmaps[c.id] = cached;
             p.pass.emplace();
             p.pass->semantic[c.id] = replayOf(before, fresh, Status::resolved);
         },
         std::nullopt, cached},
        {"regions analysed at another rotation are not used", faces,
         [&](const auto& c, auto& p) {
             p.pass.emplace();
             // The recipe is at 0 degrees and the replay at 90, so its regions would lie in
             // another orientation. The replay is dropped whole, which leaves neither a mask nor a
             // reason.
             p.pass->semantic[c.id] = replayOf(c, fresh, Status::resolved, 90);
         },
         prefix, std::nullopt},
        {"regions analysed at the recipe's rotation", faces,
         [&](const auto& c, auto& p) {
             p.pass.emplace();
             p.pass->semantic[c.id] = replayOf(c, fresh, Status::resolved, 0);
         },
         std::nullopt, fresh},
        {"a replay without regions must record no rotation", plain,
         [&](const auto& c, auto& p) {
             p.pass.emplace();
             // Without regions the expected rotation is absent, and a recorded 0 is not the same
             // as absent. The replay is dropped just as one with a wrong angle is.
             p.pass->semantic[c.id] = replayOf(c, fresh, Status::resolved, 0);
         },
         prefix, std::nullopt},
        {"the replay's could-not-run record", plain,
         [&](const auto& c, auto& p) {
             p.pass.emplace();
             // Even a resolved status with a bitmap refuses when the replay carries a failure
             // record.
             p.pass->semantic[c.id] = replayOf(c, fresh, Status::resolved, std::nullopt, Failure::regionParserFailed);
         },
         prefix + " The People region model could not analyze a selected person; exporting again will try once more.",
         std::nullopt},
        {"a fitting replay clears the cached record", plain,
         [&](const auto& c, auto& p) {
             // An accepted replay that has no failure of its own removes the cached one, as a
             // pass's bitmap does for the sky.
             p.cachedSemanticCouldNotRun[c.id] = Failure::detectorFailed;
             p.pass.emplace();
             p.pass->semantic[c.id] = replayOf(c, fresh, Status::resolved);
         },
         std::nullopt, fresh},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        ExportMaskPreparation preparation;
        row.prepare(row.component, preparation);
        brisane::NegativeConversionRecipe recipe;
        recipe.maskLayers = {layerOf("People", {row.component})};
        EXPECT_EQ(refusal(recipe, preparation), row.refusal);
        if (row.expected) {
            ASSERT_TRUE(masks.contains(row.component.id));
            EXPECT_TRUE(masks.at(row.component.id).isSameImage(*row.expected));
        }
    }
}

TEST_F(ExportComponentMasksTest, EveryDetectedKindIsRefusedByItsDisplayNameAndPassesWithItsBitmap)
{
    const brisane::Image bitmap = grayMask(120);
    // The names are those shown to the user and don't always follow the enumerator: person reads
    // "People" and buildings "Built Environment".
    const std::pair<MaskKind, const char*> kinds[] = {
        {MaskKind::subject, "Subject"}, {MaskKind::background, "Background"}, {MaskKind::sky, "Sky"},
        {MaskKind::person, "People"},   {MaskKind::object, "Object"},         {MaskKind::land, "Land"},
        {MaskKind::water, "Water"},     {MaskKind::vegetation, "Vegetation"}, {MaskKind::buildings, "Built Environment"},
    };
    for (const auto& [kind, name] : kinds) {
        SCOPED_TRACE(name);
        const MaskComponent component(kind);
        brisane::NegativeConversionRecipe recipe;
        recipe.maskLayers = {layerOf("Layer", {component})};

        // An empty preparation refuses every kind in the table, and no reason follows because
        // nothing was recorded about why.
        EXPECT_EQ(refusal(recipe, ExportMaskPreparation{}),
                  "Its " + std::string(name) + " mask (layer \"Layer\") could not be prepared, so nothing was written.");

        ExportMaskPreparation preparation;
        // A bitmap under the component's id is enough for each kind, the people and object masks
        // included, as long as no status or failure speaks against it.
        preparation.cachedBitmaps[component.id] = bitmap;
        EXPECT_EQ(refusal(recipe, preparation), std::nullopt);
        EXPECT_TRUE(masks.at(component.id).isSameImage(bitmap));
    }

    const MaskComponent object(MaskKind::object);
    ExportMaskPreparation preparation;
    preparation.cachedBitmaps[object.id] = bitmap;
    // Stored provenance is checked for object masks as well as people, so a bad status refuses
    // here although the bitmap is cached.
    preparation.cachedSemanticStatuses[object.id] = Status::missingOrUnknownProvenance;
    brisane::NegativeConversionRecipe recipe;
    recipe.maskLayers = {layerOf("Mug", {object})};
    EXPECT_EQ(refusal(recipe, preparation), "Its Object mask (layer \"Mug\") could not be prepared, so nothing was "
                                            "written. The stored mask provenance is missing or unsupported.");
}

TEST_F(ExportComponentMasksTest, OnlyTheFirstEnabledAdjustedLayerThatFailsIsReported)
{
    const MaskComponent failing = person();
    ExportMaskPreparation preparation;
    // This status would refuse the export if the component sat in an enabled layer with
    // adjustments. The bitmap added below lets the test see that the mask is still handed on.
    preparation.cachedSemanticStatuses[failing.id] = Status::personRegionModelUnavailable;
    const brisane::Image kept = grayMask(10);
    preparation.cachedBitmaps[failing.id] = kept;
    const MaskComponent gradient(MaskKind::linearGradient);

    brisane::NegativeConversionRecipe recipe;
    recipe.maskLayers = {layerOf("Off", {failing}, false), layerOf("Idle", {failing}, true, false),
                         layerOf("Gradient", {gradient})};
    EXPECT_EQ(refusal(recipe, preparation), std::nullopt) << "disabled, unadjusted and drawn layers never refuse";
    EXPECT_TRUE(masks.at(failing.id).isSameImage(kept)) << "bitmaps of disabled layers are handed on too";

    const MaskComponent sky(MaskKind::sky);
    // Idle is skipped for having no adjustments. Sky comes next and has nothing prepared, so it is
    // reported; People would fail as well but is not mentioned, since checking follows layer order
    // and stops at the first failure.
    recipe.maskLayers = {layerOf("Idle", {failing}, true, false), layerOf("Sky", {sky}), layerOf("People", {failing})};
    EXPECT_EQ(refusal(recipe, preparation),
              "Its Sky mask (layer \"Sky\") could not be prepared, so nothing was written.");
}

TEST_F(ExportComponentMasksTest, ARecipeWithoutDetectedMasksReturnsTheCachedBitmaps)
{
    ExportMaskPreparation preparation;
    const brisane::Uuid someone = brisane::Uuid::random();
    // The id belongs to no component in the recipe. The cached map comes back unfiltered, so the
    // entry must survive, and the brush layer adds none.
    preparation.cachedBitmaps[someone] = grayMask(1);
    brisane::NegativeConversionRecipe recipe;
    recipe.maskLayers = {layerOf("Brush", {MaskComponent(MaskKind::brush)})};
    EXPECT_EQ(refusal(recipe, preparation), std::nullopt);
    EXPECT_EQ(masks.size(), 1u);
    EXPECT_TRUE(masks.contains(someone));
}

TEST_F(ExportComponentMasksTest, AFrameNoLongerQueuedKeepsItsExportsRotation)
{
    const brisane::Uuid frame = bench.addFrame("/scans/a.tif");
    bench.model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs[0].recipe.rotationDegrees = 90; });
    // Copied after the rotation is set, so the copy carries 90 degrees. Being a separate object,
    // it stays valid when the queue is emptied below.
    brisane::NegativeConversionJob copy = *bench.model().job(frame);
    EXPECT_EQ(exportMaskRotation(bench.model(), copy), 90);
    bench.model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs.clear(); });
    EXPECT_EQ(exportMaskRotation(bench.model(), copy), 90) << "not 0: the scene would be read sideways";
    copy.recipe.mirrored = true;
    // Mirroring reverses the direction of the turn, so 90 degrees becomes 360 - 90 = 270.
    EXPECT_EQ(exportMaskRotation(bench.model(), copy), 270);
}

TEST_F(ExportComponentMasksTest, ThePreviewsCachesAreReadOnlyUnderItsAnalysisOptions)
{
    WorkspaceModel& model = bench.model();
    const brisane::Uuid frame = bench.addFrame("/scans/a.tif");
    const MaskComponent subject(MaskKind::subject);
    const brisane::Image mask = grayMask(200);
    model.modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs[0].recipe.maskLayers = {layerOf("Subject", {subject})}; });
    // The cache is filed by frame and then by segmentation key, while the prepared bitmaps are
    // checked by component id. Reuse therefore includes finding the components that each key
    // serves.
    model.modifySegmentationCache([&](auto& cache) { cache[frame][subjectKey] = mask; });
    // The recipe has no sky component, so this record shows that failures are carried over by key
    // alone.
    model.modifySegmentationCouldNotRun([&](auto& records) { records[frame][skyKey] = Failure::detectorFailed; });
    brisane::QSAnalysisOptions previews;
    brisane::QSAnalysisOptions others;
    // One differing field is enough to make the options unequal to the preview's.
    others.filmType = brisane::FilmType::colorNegative;
    model.modifyAnalysisKeys([&](auto& keys) { keys[frame] = previews; });
    // Taken after the mask layer was added, since the preparation works from this job's recipe.
    const brisane::NegativeConversionJob job = *model.job(frame);

    struct Row {
        const char* label;
        std::optional<brisane::QSAnalysisOptions> options;
        bool reused;
    };
    // Only options equal to the preview's allow reuse. Passing none while the preview has some
    // counts as a difference, not as a wildcard.
    for (const Row& row : {Row{"the preview's options", previews, true}, Row{"other options", others, false},
                           Row{"none, while the preview has some", std::nullopt, false}}) {
        const auto outcome =
            test::runToEnd(bench, model.prepareExportMasks(job, brisane::Image(), std::nullopt, row.options));
        ASSERT_TRUE(outcome.value) << row.label;
        EXPECT_EQ(outcome.value->cachedBitmaps.contains(subject.id), row.reused) << row.label;
        EXPECT_EQ(outcome.value->cachedCouldNotRun.contains(skyKey), row.reused) << row.label;
        EXPECT_FALSE(outcome.value->pass) << row.label;
        // The count of running preparations must be back at 0 after each run, whether or not the
        // caches were reused.
        EXPECT_EQ(model.maskExportPreparationCount(), 0) << row.label;
    }
    // With the keys cleared, the frame has no recorded options while its cached bitmap remains, so
    // a request without options matches again.
    model.modifyAnalysisKeys([&](auto& keys) { keys.clear(); });
    const auto outcome = test::runToEnd(bench, model.prepareExportMasks(job, brisane::Image(), std::nullopt, std::nullopt));
    EXPECT_TRUE(outcome.value->cachedBitmaps.contains(subject.id)) << "two absent options are equal";
}

}  // namespace
}  // namespace quessel
