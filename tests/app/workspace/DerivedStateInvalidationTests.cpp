// Dropping a frame's derived state: one table of every kind of per-frame state for a kept and a
// changed file, single slots that hold another frame, the heal rule, the recipe's analysis
// stamps, the scene task of a mask export, the denoise tasks and the sharpen input key.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/engine/HistogramData.h"
#include "Brisane/model/FilmType.h"
#include "Brisane/platform/ImageMat.h"
#include "app/platform/Tasks.h"
#include "app/workspace/WorkspaceModelState.h"
#include "support/workspace/GreyImages.h"
#include "support/workspace/LongTasks.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/PropertyChangeRecorder.h"
#include "support/workspace/RenderRequestCounter.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
using brisane::Uuid;
using M = WorkspaceModel;

using test::smallGreyImage;
using test::waitForAnHour;
using test::analyseForAnHour;

// Only the frame id and the picture are set, and the other fields keep their defaults. That is
// enough because slotHolds() looks at jobID alone, and the tests check only whose state a slot
// holds.
M::SpotsImageCache spotsImage(const Uuid& frame)
{
    M::SpotsImageCache cache;
    cache.jobID = frame;
    cache.image = smallGreyImage();
    return cache;
}

// Same shape as spotsImage(), for the two slots of blended images. If the drop rule ever reads
// more than jobID, this helper has to fill that field too.
M::BlendedDenoiseCache blendedImage(const Uuid& frame)
{
    M::BlendedDenoiseCache cache;
    cache.jobID = frame;
    cache.image = smallGreyImage();
    return cache;
}

// The task is a very long wait started on the model's own tasks, so it should still be pending
// when a test invalidates the frame. isCancelled() then tells whether the invalidation cancelled
// it. The caller can copy the task out of the slot before the slot is emptied.
M::DenoiseTaskRecord denoiseTask(WorkspaceModel& model, const Uuid& frame)
{
    return M::DenoiseTaskRecord{frame, {}, Uuid::random(), model.tasks().start(waitForAnHour())};
}

// A failure record is remembered under this key. Only jobID matters to the tests, because they ask
// which frame a failure belongs to and not which settings led to it.
M::DenoiseLocalFailureKey failureKey(const Uuid& frame)
{
    M::DenoiseLocalFailureKey key;
    key.jobID = frame;
    return key;
}

// Used for the sharpened image, its blend and the sharpen task, which nest this key as their first
// member. The table therefore reads them with slotKeyHolds() and not with slotHolds().
M::SharpenInputKey sharpenKey(const Uuid& frame)
{
    M::SharpenInputKey key;
    key.jobID = frame;
    return key;
}

// The key of a loupe tile. The denoised tile carries it directly, while the sharpened tile carries
// it one level deeper, inside a LoupeSharpenKey.
M::LoupeTileKey tileKey(const Uuid& frame)
{
    M::LoupeTileKey key;
    key.jobID = frame;
    return key;
}

// Every keyed entry a frame can have, for `frame`.
void seedKeyedState(WorkspaceModel& model, const Uuid& frame)
{
    // One picture is shared by the image maps below. The tests never compare pixels, so the
    // content is irrelevant as long as the image is not null.
    const brisane::Image image = smallGreyImage();
    // An empty value is enough here and in the entries below: has() asks whether the frame is a
    // key, not what is stored under it.
    model.modifyAnalyses([&](auto& map) { map[frame] = {}; });
    model.modifyAnalysisKeys([&](auto& map) { map[frame] = {}; });
    model.modifyThumbnailAnalyses([&](auto& map) { map[frame] = {}; });
    model.modifyThumbnailAnalysisKeys([&](auto& map) { map[frame] = {}; });
    // The modify members are templates, so each is named with the same std::function argument.
    // That gives all eight pointers one common type, which the braced list needs to be deduced.
    // The lambda in the call is converted to that std::function. A new image map with the same
    // value type only needs another line here and a row in the table.
    for (auto modify : {&M::modifyRenderedPreviews<std::function<void(M::ImagesByFrame&)>>,
                        &M::modifySourcePreviews<std::function<void(M::ImagesByFrame&)>>,
                        &M::modifyProxySources<std::function<void(M::ImagesByFrame&)>>,
                        &M::modifyDisplaySourcePreviews<std::function<void(M::ImagesByFrame&)>>,
                        &M::modifyThumbnails<std::function<void(M::ImagesByFrame&)>>,
                        &M::modifyDisplayThumbnails<std::function<void(M::ImagesByFrame&)>>,
                        &M::modifyPositiveThumbnails<std::function<void(M::ImagesByFrame&)>>,
                        &M::modifyPositiveThumbnailSources<std::function<void(M::ImagesByFrame&)>>})
        (model.*modify)([&](M::ImagesByFrame& map) { map[frame] = image; });
    model.modifySourcePreviewURLs([&](auto& map) { map[frame] = "/scans/source.tif"; });
    model.modifyPositiveThumbnailSourceURLs([&](auto& map) { map[frame] = "/scans/source.tif"; });
    model.modifyDisplaySourceTransforms([&](auto& map) { map[frame] = M::DisplayTransform{90, false, 0, {}}; });
    model.modifyPositiveThumbnailRecipes([&](auto& map) { map[frame] = {}; });
    // insert_or_assign puts the started task straight into the map. Writing map[frame] = would
    // first need a default-constructed task.
    model.modifyPositiveThumbnailTasks([&](auto& map) { map.insert_or_assign(frame, model.tasks().start(waitForAnHour())); });
    model.modifyDenoisePreviewFrameJobIDs([&](auto& set) { set.insert(frame); });
    // The list may hold a frame more than once, so it is seeded with a duplicate. The matching row
    // counts occurrences, and an invalidation that erased just the first copy would leave a count
    // of 1 and fail.
    model.modifyPreviewLRU([&](auto& list) {
        list.push_back(frame);
        list.push_back(frame);  // every occurrence goes
    });
    // A nested map: the frame leads to a second map by segmentation key. One inner entry is stored
    // under a default key, so the frame's inner map is not empty when it is dropped.
    model.modifySegmentationCache([&](auto& map) { map[frame][EditorSegmentationKey{}] = image; });
    // Indexing alone is the point of this statement: it inserts the frame with a default value.
    // The similar lines below work the same way.
    model.modifySemanticMaskCache([&](auto& map) { map[frame]; });
    model.modifyPersonRegionAnalysisCache([&](auto& map) { map[frame]; });
    model.modifySegmentationEmptyKeys([&](auto& map) { map[frame].insert(EditorSegmentationKey{}); });
    model.modifySegmentationOutcomes([&](auto& map) { map[frame]; });
    model.modifySegmentationCouldNotRun([&](auto& map) { map[frame]; });
    model.modifySegmentationUnavailableRetries([&](auto& map) { map[frame]; });
    model.modifySceneAnalysisCache([&](auto& map) { map[frame]; });
    // A random value and not a fixed one, because this entry is renewed instead of dropped. The
    // tests compare the id before and after, so it has no row in the table.
    model.modifySceneSourceGenerations([&](auto& map) { map[frame] = Uuid::random(); });
    model.modifySceneAnalysisRotations([&](auto& map) { map[frame] = 90; });
    model.modifySceneFeedFailures([&](auto& map) { map[frame]; });
    model.modifyThumbnailUnavailableReasons(
        [&](auto& map) { map[frame] = M::QueueThumbnailUnavailableReason::decodeFailed; });
    model.modifyPersonLabelsByJobID([&](auto& map) { map[frame]; });
    model.modifyAppliedFilmBaseByJobID([&](auto& map) { map[frame] = M::AppliedFilmBaseMark{Uuid::random(), "Portra"}; });
    // The loupe centre and the heal spot generation below are kept in all three columns of the
    // table, even when the frame is removed. They are seeded to prove that nothing clears them.
    model.modifyLoupeCenters([&](auto& map) { map[frame] = brisane::Point{0.5, 0.5}; });
    model.modifyHealSpotGenerationByJobID([&](auto& map) { map[frame] = 3; });
}

// Every single slot, each holding `frame`.
void seedSlots(WorkspaceModel& model, const Uuid& frame)
{
    // Each slot has room for one frame only, so a second call with another frame replaces what the
    // first call stored. Tests therefore seed the slots for a single frame and choose which one.
    model.setHealedFullCache(spotsImage(frame));
    model.setHealedProxyCache(spotsImage(frame));
    model.setDenoisedFullCache(spotsImage(frame));
    model.setDenoisedProxyCache(spotsImage(frame));
    model.setBlendedFullCache(blendedImage(frame));
    model.setBlendedProxyCache(blendedImage(frame));
    model.setDenoiseFullTask(denoiseTask(model, frame));
    model.setDenoiseProxyTask(denoiseTask(model, frame));
    // The progress values carry no frame id. They are seeded next to a full denoise task of the
    // same frame, and the table can only ask whether a value is there.
    model.setDenoiseFullProgress(0.5);
    model.setDenoiseLocalizedProgress(0.25);
    model.setDenoiseFullLocalFailure(failureKey(frame));
    model.setDenoiseFullWalkFailure(failureKey(frame));
    model.setDenoiseProxyLocalFailure(failureKey(frame));
    // The key comes first in these records, followed by the picture or the task. The blended
    // record also holds two blend settings between the key and the picture, which no test here
    // reads.
    model.setSharpenedFullCache(M::SharpenedImageCache{sharpenKey(frame), smallGreyImage()});
    model.setSharpenBlendedFullCache(M::SharpenBlendedCache{sharpenKey(frame), 0.5, true, smallGreyImage()});
    model.setSharpenFullTask(M::SharpenTaskRecord{sharpenKey(frame), model.tasks().start(waitForAnHour())});
    model.setSharpenFullProgress(0.5);
    model.setLoupeDenoisedTile(M::LoupeDenoisedTile{tileKey(frame), smallGreyImage()});
    // The sharpened tile's key wraps the tile key, which is why its row in the table spells out
    // key.tile.jobID instead of using a helper.
    M::LoupeSharpenKey loupeSharpenKey;
    loupeSharpenKey.tile = tileKey(frame);
    model.setLoupeSharpenedTile(M::LoupeSharpenedTile{loupeSharpenKey, smallGreyImage()});
    model.setSegmentationTask(M::SegmentationTaskRecord{frame, {}, model.tasks().start(waitForAnHour())});
    // The running flag is separate from the task record, so it has to be set by hand. Without this
    // line its row would already read as dropped before anything was invalidated.
    model.setSegmentationRunning(true);
    // The scene task yields a SceneAnalysisResult and not void, so it needs its own long-running
    // body instead of waitForAnHour().
    model.setSceneAnalysisTask(M::SceneAnalysisTaskRecord{frame, {}, model.tasks().start(analyseForAnHour()), nullptr});
}

// These views have no frame id: they belong to whichever frame is active. A test has to set the
// active frame itself for their rows to mean anything. With a active they go when a is
// invalidated, and with b active they stay.
void seedActiveViews(WorkspaceModel& model)
{
    model.setHistogram(brisane::HistogramData{});
    model.setMaskOverlayImage(smallGreyImage());
    model.setLoupeImage(smallGreyImage());
}

// Works for the maps and for the set of frames alike, since both offer contains(). The preview
// list does not go through it and is counted in its own row.
template <typename Map>
bool has(const Map& map, const Uuid& frame)
{
    return map.contains(frame);
}

// An empty slot holds no frame, so the result is false both after a drop and when another frame
// has taken the slot.
template <typename Slot>
bool slotHolds(const std::optional<Slot>& slot, const Uuid& frame)
{
    return slot && slot->jobID == frame;
}

// The variant for records whose frame id sits in a nested key, such as the sharpen records and the
// denoised loupe tile.
template <typename Slot>
bool slotKeyHolds(const std::optional<Slot>& slot, const Uuid& frame)
{
    return slot && slot->key.jobID == frame;
}

// A heal cell is a condition and not a fixed outcome. The table test seeds frames without heal
// spots and therefore expects heal to behave like kept. The test of the heal-model spots covers
// the other branch.
enum class Fate { dropped, kept, heal };

struct Row {
    const char* state;
    // Answers whether the state is there for the given frame. It takes the model as const, so a
    // row can only look and never alters what the next row sees.
    std::function<bool(const WorkspaceModel&, const Uuid&)> present;
    Fate fileKept;
    Fate fileChanged;
    Fate removal;     // the frame leaves the queue
    // Keyed state can hold both frames at once, so the table test also checks that the other
    // frame's entry survives. A single slot was seeded for one frame only and has nothing to say
    // about the other.
    bool keyed = false;  // a map, set or list by frame (else a single slot or an active view)
};

// The state of a frame and what each invalidation, and the frame's removal from the queue, does
// to it (a heal cell: dropped only when the frame has a heal spot made by the heal model).
std::vector<Row> invalidationTable()
{
    using F = Fate;
    // Read a row as name, check, then the outcome for a kept file, a changed file and a removal.
    // For example, sourcePreviews is kept, dropped, dropped: a decoded source survives new
    // analyses but not a new file. Thumbnails survive both invalidations and go only with the
    // frame. Rows that ignore the frame argument check state without an id. New per-frame state
    // needs a row here and a line in the matching seed function, or its check has nothing to find.
    return {
        {"analyses", [](auto& m, auto& f) { return has(m.analyses(), f); }, F::dropped, F::dropped, F::dropped, true},
        {"analysisKeys", [](auto& m, auto& f) { return has(m.analysisKeys(), f); }, F::dropped, F::dropped, F::dropped, true},
        {"thumbnailAnalyses", [](auto& m, auto& f) { return has(m.thumbnailAnalyses(), f); }, F::dropped, F::dropped, F::dropped, true},
        {"thumbnailAnalysisKeys", [](auto& m, auto& f) { return has(m.thumbnailAnalysisKeys(), f); }, F::dropped, F::dropped, F::dropped, true},
        {"renderedPreviews", [](auto& m, auto& f) { return has(m.renderedPreviews(), f); }, F::dropped, F::dropped, F::dropped, true},
        {"denoisePreviewFrameJobIDs", [](auto& m, auto& f) { return has(m.denoisePreviewFrameJobIDs(), f); }, F::dropped, F::dropped, F::dropped, true},
        {"positiveThumbnailRecipes", [](auto& m, auto& f) { return has(m.positiveThumbnailRecipes(), f); }, F::dropped, F::dropped, F::dropped, true},
        {"positiveThumbnailTasks", [](auto& m, auto& f) { return has(m.positiveThumbnailTasks(), f); }, F::dropped, F::dropped, F::dropped, true},
        {"sourcePreviews", [](auto& m, auto& f) { return has(m.sourcePreviews(), f); }, F::kept, F::dropped, F::dropped, true},
        {"sourcePreviewURLs", [](auto& m, auto& f) { return has(m.sourcePreviewURLs(), f); }, F::kept, F::dropped, F::dropped, true},
        {"proxySources", [](auto& m, auto& f) { return has(m.proxySources(), f); }, F::kept, F::dropped, F::dropped, true},
        {"displaySourcePreviews", [](auto& m, auto& f) { return has(m.displaySourcePreviews(), f); }, F::kept, F::dropped, F::dropped, true},
        {"displaySourceTransforms", [](auto& m, auto& f) { return has(m.displaySourceTransforms(), f); }, F::kept, F::dropped, F::dropped, true},
        {"previewLRU", [](auto& m, auto& f) { return std::ranges::count(m.previewLRU(), f) > 0; }, F::kept, F::dropped, F::dropped, true},
        {"thumbnails", [](auto& m, auto& f) { return has(m.thumbnails(), f); }, F::kept, F::kept, F::dropped, true},
        {"displayThumbnails", [](auto& m, auto& f) { return has(m.displayThumbnails(), f); }, F::kept, F::kept, F::dropped, true},
        {"positiveThumbnails", [](auto& m, auto& f) { return has(m.positiveThumbnails(), f); }, F::kept, F::kept, F::dropped, true},
        {"positiveThumbnailSources", [](auto& m, auto& f) { return has(m.positiveThumbnailSources(), f); }, F::kept, F::kept, F::dropped, true},
        {"positiveThumbnailSourceURLs", [](auto& m, auto& f) { return has(m.positiveThumbnailSourceURLs(), f); }, F::kept, F::kept, F::dropped, true},
        {"thumbnailUnavailableReasons", [](auto& m, auto& f) { return has(m.thumbnailUnavailableReasons(), f); }, F::kept, F::kept, F::dropped, true},
        {"personLabelsByJobID", [](auto& m, auto& f) { return has(m.personLabelsByJobID(), f); }, F::kept, F::kept, F::dropped, true},
        {"appliedFilmBaseByJobID", [](auto& m, auto& f) { return has(m.appliedFilmBaseByJobID(), f); }, F::kept, F::kept, F::dropped, true},
        {"loupeCenters", [](auto& m, auto& f) { return has(m.loupeCenters(), f); }, F::kept, F::kept, F::kept, true},
        {"healSpotGenerationByJobID", [](auto& m, auto& f) { return has(m.healSpotGenerationByJobID(), f); }, F::kept, F::kept, F::kept, true},
        {"healedFullCache", [](auto& m, auto& f) { return slotHolds(m.healedFullCache(), f); }, F::heal, F::dropped, F::dropped},
        {"healedProxyCache", [](auto& m, auto& f) { return slotHolds(m.healedProxyCache(), f); }, F::heal, F::dropped, F::dropped},
        {"denoisedFullCache", [](auto& m, auto& f) { return slotHolds(m.denoisedFullCache(), f); }, F::heal, F::dropped, F::dropped},
        {"denoisedProxyCache", [](auto& m, auto& f) { return slotHolds(m.denoisedProxyCache(), f); }, F::heal, F::dropped, F::dropped},
        {"blendedFullCache", [](auto& m, auto& f) { return slotHolds(m.blendedFullCache(), f); }, F::heal, F::dropped, F::dropped},
        {"blendedProxyCache", [](auto& m, auto& f) { return slotHolds(m.blendedProxyCache(), f); }, F::heal, F::dropped, F::dropped},
        {"denoiseFullTask", [](auto& m, auto& f) { return slotHolds(m.denoiseFullTask(), f); }, F::heal, F::dropped, F::dropped},
        {"denoiseProxyTask", [](auto& m, auto& f) { return slotHolds(m.denoiseProxyTask(), f); }, F::heal, F::dropped, F::dropped},
        {"denoiseFullProgress", [](auto& m, auto&) { return m.denoiseFullProgress().has_value(); }, F::heal, F::dropped, F::dropped},
        {"denoiseLocalizedProgress", [](auto& m, auto&) { return m.denoiseLocalizedProgress().has_value(); }, F::heal, F::dropped, F::dropped},
        {"denoiseFullLocalFailure", [](auto& m, auto& f) { return slotHolds(m.denoiseFullLocalFailure(), f); }, F::heal, F::dropped, F::dropped},
        {"denoiseFullWalkFailure", [](auto& m, auto& f) { return slotHolds(m.denoiseFullWalkFailure(), f); }, F::heal, F::dropped, F::dropped},
        {"denoiseProxyLocalFailure", [](auto& m, auto& f) { return slotHolds(m.denoiseProxyLocalFailure(), f); }, F::heal, F::dropped, F::dropped},
        {"loupeDenoisedTile", [](auto& m, auto& f) { return slotKeyHolds(m.loupeDenoisedTile(), f); }, F::heal, F::dropped, F::dropped},
        {"loupeSharpenedTile", [](auto& m, auto& f) { return m.loupeSharpenedTile() && m.loupeSharpenedTile()->key.tile.jobID == f; }, F::dropped, F::dropped, F::dropped},
        {"loupeImage (active)", [](auto& m, auto&) { return !m.loupeImage().isNull(); }, F::dropped, F::dropped, F::dropped},
        {"sharpenedFullCache", [](auto& m, auto& f) { return slotKeyHolds(m.sharpenedFullCache(), f); }, F::dropped, F::dropped, F::dropped},
        {"sharpenBlendedFullCache", [](auto& m, auto& f) { return slotKeyHolds(m.sharpenBlendedFullCache(), f); }, F::dropped, F::dropped, F::dropped},
        {"sharpenFullTask", [](auto& m, auto& f) { return slotKeyHolds(m.sharpenFullTask(), f); }, F::dropped, F::dropped, F::dropped},
        {"sharpenFullProgress", [](auto& m, auto&) { return m.sharpenFullProgress().has_value(); }, F::dropped, F::dropped, F::dropped},
        {"segmentationCache", [](auto& m, auto& f) { return has(m.segmentationCache(), f); }, F::dropped, F::dropped, F::dropped, true},
        {"semanticMaskCache", [](auto& m, auto& f) { return has(m.semanticMaskCache(), f); }, F::dropped, F::dropped, F::dropped, true},
        {"personRegionAnalysisCache", [](auto& m, auto& f) { return has(m.personRegionAnalysisCache(), f); }, F::dropped, F::dropped, F::dropped, true},
        {"segmentationEmptyKeys", [](auto& m, auto& f) { return has(m.segmentationEmptyKeys(), f); }, F::dropped, F::dropped, F::dropped, true},
        {"segmentationOutcomes", [](auto& m, auto& f) { return has(m.segmentationOutcomes(), f); }, F::dropped, F::dropped, F::dropped, true},
        {"segmentationCouldNotRun", [](auto& m, auto& f) { return has(m.segmentationCouldNotRun(), f); }, F::dropped, F::dropped, F::dropped, true},
        {"segmentationUnavailableRetries", [](auto& m, auto& f) { return has(m.segmentationUnavailableRetries(), f); }, F::dropped, F::dropped, F::dropped, true},
        {"segmentationTask", [](auto& m, auto& f) { return slotHolds(m.segmentationTask(), f); }, F::dropped, F::dropped, F::dropped},
        {"segmentationRunning", [](auto& m, auto&) { return m.segmentationRunning(); }, F::dropped, F::dropped, F::dropped},
        {"sceneAnalysisCache", [](auto& m, auto& f) { return has(m.sceneAnalysisCache(), f); }, F::dropped, F::dropped, F::dropped, true},
        {"sceneAnalysisTask", [](auto& m, auto& f) { return slotHolds(m.sceneAnalysisTask(), f); }, F::dropped, F::dropped, F::dropped},
        {"sceneAnalysisRotations", [](auto& m, auto& f) { return has(m.sceneAnalysisRotations(), f); }, F::dropped, F::dropped, F::dropped, true},
        {"sceneFeedFailures", [](auto& m, auto& f) { return has(m.sceneFeedFailures(), f); }, F::dropped, F::dropped, F::dropped, true},
        // The removal leaves it alone, but the frame that becomes active in the removed one's place
        // drops it: it was the removed frame's.
        {"histogram (active)", [](auto& m, auto&) { return m.histogram().has_value(); }, F::dropped, F::dropped, F::dropped},
        {"maskOverlayImage (active)", [](auto& m, auto&) { return !m.maskOverlayImage().isNull(); }, F::dropped, F::dropped, F::kept},
    };
}

// Two queued frames, with the first one active and selected. The tests edit a's recipe through
// jobs[0], so a has to be the first frame added. No state is seeded here: each test picks which
// frame fills the slots.
class InvalidationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.makeModel();
        a = bench.addFrame("/scans/a.tif");
        b = bench.addFrame("/scans/b.tif");
        model().setActiveJobID(a);
        model().setSelectedJobIDs({a});
    }

    WorkspaceModel& model() { return bench.model(); }

    test::ModelTestBench bench;
    Uuid a;
    Uuid b;
};

// Runs the whole table once per column. Both frames get keyed state, but the slots and active
// views belong to a, the frame being invalidated or removed.
TEST(DerivedStateInvalidation, DropsWhatEachColumnOfTheTableSays)
{
    enum class Column { fileKept, fileChanged, removal };
    for (const Column column : {Column::fileKept, Column::fileChanged, Column::removal}) {
        SCOPED_TRACE(column == Column::fileKept ? "file kept" : column == Column::fileChanged ? "file changed" : "removal");
        // A fresh model for every column, because each run destroys the state it checks. Reusing
        // one would let a drop from the first column pass for a drop in the next.
        test::ModelTestBench bench;
        WorkspaceModel& model = bench.makeModel();
        const Uuid a = bench.addFrame("/scans/a.tif");
        const Uuid b = bench.addFrame("/scans/b.tif");
        model.setActiveJobID(a);
        seedKeyedState(model, a);
        seedKeyedState(model, b);
        seedSlots(model, a);
        seedActiveViews(model);
        // The tasks and generations are copied out first, since a's entries are dropped or
        // replaced below. A copied task still reports the cancellation after its map entry is
        // gone.
        const Task<void> positiveTaskOfA = model.positiveThumbnailTasks().at(a);
        const Task<void> positiveTaskOfB = model.positiveThumbnailTasks().at(b);
        const Uuid generationOfA = model.sceneSourceGenerations().at(a);
        const Uuid generationOfB = model.sceneSourceGenerations().at(b);

        if (column == Column::removal)
            model.forgetRemovedFrames({a}, false);
        else
            model.invalidateDerivedState(a, column == Column::fileChanged);

        for (const Row& row : invalidationTable()) {
            SCOPED_TRACE(row.state);
            const Fate fate = column == Column::fileKept ? row.fileKept
                              : column == Column::fileChanged ? row.fileChanged
                                                              : row.removal;
            // Everything that is not dropped must still be there, heal cells included, since a has
            // no heal spot. For healedFullCache this means present in the file-kept column and
            // absent in the other two.
            EXPECT_EQ(row.present(model, a), fate != Fate::dropped) << "no heal spot: heal cells keep";
        }
        for (const Row& row : invalidationTable()) {
            // Slots and active views are skipped, as they were never filled for b.
            if (row.keyed) {
                EXPECT_TRUE(row.present(model, b)) << row.state << " of the other frame";
            }
        }
        // Erasing the map entry is not enough: the running thumbnail work of a must be cancelled
        // too, and that of b must go on.
        EXPECT_TRUE(positiveTaskOfA.isCancelled());
        EXPECT_FALSE(positiveTaskOfB.isCancelled());
        ASSERT_TRUE(model.sceneSourceGenerations().contains(a)) << "renewed, not removed";
        // A new id in place of the old one lets a comparison with the earlier generation fail.
        // Removing the entry would not give a later reader a value to compare with.
        EXPECT_NE(model.sceneSourceGenerations().at(a), generationOfA);
        EXPECT_EQ(model.sceneSourceGenerations().at(b), generationOfB);
        // Both invalidations also remove the stored thumbnail analyses, and they do it by file
        // path and not by frame id. Only a's path may appear, and exactly once.
        EXPECT_EQ(bench.thumbnailAnalysisStore->removedFiles,
                  column == Column::removal ? std::vector<std::filesystem::path>{}
                                            : std::vector<std::filesystem::path>{"/scans/a.tif"})
            << "a removed frame's stored analyses stay for its file";
    }
}

// The table shows that the slots are emptied; this test shows that the work behind them is stopped
// as well.
TEST_F(InvalidationTest, CancelsTheTasksOfTheFrameItDrops)
{
    seedSlots(model(), a);
    // Copies are taken before the call because the invalidation empties the slots. Reading a slot
    // afterwards would dereference an empty optional.
    const Task<void> denoiseFull = model().denoiseFullTask()->task;
    const Task<void> denoiseProxy = model().denoiseProxyTask()->task;
    const Task<void> sharpen = model().sharpenFullTask()->task;
    const Task<void> segmentation = model().segmentationTask()->task;
    // The scene task is cancelled here because no mask export is being prepared. With a
    // preparation running it would be left to finish, which a separate test below covers.
    const Task<SceneAnalysisResult> scene = model().sceneAnalysisTask()->task;
    model().clearNotYetBuiltCalls();

    model().invalidateDerivedState(a, true);

    for (bool cancelled : {denoiseFull.isCancelled(), denoiseProxy.isCancelled(), sharpen.isCancelled(),
                           segmentation.isCancelled(), scene.isCancelled()})
        EXPECT_TRUE(cancelled);
}

TEST_F(InvalidationTest, DroppingTheFullDenoiseTaskRendersTheDenoisePreviewAgain)
{
    // The active frame's preview came from the denoised proxy while the full denoise ran.
    model().setActiveJobID(a);
    // Marks the frame's shown preview as one made with denoise, the condition under which losing
    // the full denoise calls for a new render.
    model().modifyDenoisePreviewFrameJobIDs([&](WorkspaceModel::FrameIDSet& frames) { frames.insert(a); });
    seedSlots(model(), a);
    // Created after the seeding, so that it counts only requests made by the invalidation itself.
    test::RenderRequestCounter renders(model());

    // Both a full and a proxy task are dropped by this one call, yet exactly one render is
    // expected. The test of a lone proxy task further down shows that the proxy does not ask for
    // any.
    model().invalidateDenoiseState(a);

    EXPECT_FALSE(model().denoiseFullTask());
    EXPECT_EQ(renders.count(), 1)
        << "a denoise preview that waited for the full denoise renders again";
}

// The reverse of the table test: the state belongs to b while a is invalidated. It guards against
// clearing a slot without checking whose it is.
TEST_F(InvalidationTest, SlotsHoldingTheOtherFrameSurvive)
{
    seedSlots(model(), b);
    seedKeyedState(model(), b);
    // b is made active so that the histogram, mask overlay and loupe image are its views. Had a
    // stayed active, invalidating a would rightly drop them.
    model().setActiveJobID(b);
    seedActiveViews(model());
    const Task<void> denoiseFull = model().denoiseFullTask()->task;

    // Both strengths run one after the other on the same state. That is sound here because neither
    // may remove anything of b.
    for (const bool sourceChanged : {false, true})
        model().invalidateDerivedState(a, sourceChanged);

    // Every row counts this time, slots and progress values included, since all of them were
    // seeded for b.
    for (const Row& row : invalidationTable()) {
        SCOPED_TRACE(row.state);
        EXPECT_TRUE(row.present(model(), b)) << "the invalidated frame is not active: its views stay too";
    }
    EXPECT_FALSE(denoiseFull.isCancelled());
}

// Covers the branch behind the heal cells of the table: with an unchanged file, the retouched
// images depend on the spots in the recipe.
TEST_F(InvalidationTest, OnlyAHealModelSpotMakesAKeptFileDropTheRetouchedImages)
{
    // An empty optional stands for a spot that names no engine, which must count as not made by
    // the heal model.
    auto spot = [](std::optional<std::string> engine) {
        brisane::HealSpot healSpot;
        healSpot.engine = std::move(engine);
        return healSpot;
    };
    // The engine name is built from the suffix constant, so this case keeps matching the rule if
    // the constant changes.
    const std::string modelEngine = std::string("lama-1.0") + brisane::HealSpot::modelEngineSuffix;
    struct Case {
        const char* what;
        std::vector<brisane::HealSpot> spots;
        bool dropped;
    };
    // The last case mixes both kinds on purpose: a single heal-model spot is enough, and it need
    // not come first in the list.
    const Case cases[] = {
        {"no spots", {}, false},
        {"donor copies", {spot(brisane::HealSpot::donorLevelEngine), spot(brisane::HealSpot::donorLevelEngine)}, false},
        {"spots without an engine", {spot(std::nullopt)}, false},
        {"one heal-model spot among donor copies", {spot(brisane::HealSpot::donorLevelEngine), spot(modelEngine)}, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        model().modifyJobs([&](M::FrameList& jobs) { jobs[0].recipe.spots = test.spots; });
        // Seeded again in every pass, because the sharpened slots are emptied each time and the
        // last case empties the retouched ones too.
        seedSlots(model(), a);

        // The flag must be false: with a changed file the table drops these slots whatever the
        // spots are, and the cases would no longer differ.
        model().invalidateDerivedState(a, false);

        EXPECT_EQ(!model().healedFullCache(), test.dropped);
        EXPECT_EQ(!model().healedProxyCache(), test.dropped);
        EXPECT_EQ(!model().denoisedFullCache(), test.dropped);
        EXPECT_EQ(!model().denoiseFullTask(), test.dropped);
        // The denoised tile follows the heal rule like the full-size images, whereas the sharpened
        // results checked below do not depend on the spots.
        EXPECT_EQ(!model().loupeDenoisedTile(), test.dropped);
        EXPECT_FALSE(model().loupeSharpenedTile()) << "the sharpened tile goes in every case";
        EXPECT_FALSE(model().sharpenedFullCache());
    }
}

// The stamps live in the recipe, which is saved, so clearing them is an edit and not just a
// dropped cache. The cases pin down when that edit may cause a save.
TEST_F(InvalidationTest, ClearsTheRecipesAnalysisStampsWithOneSaveOnlyWhenOneIsThere)
{
    struct Case {
        const char* what;
        // Puts the stamps of one case into a recipe. The invalidation at the end of a pass clears
        // them again, so the next case starts without leftovers.
        std::function<void(brisane::NegativeConversionRecipe&)> stamp;
        bool written;
    };
    const Case cases[] = {
        {"no stamp", [](auto&) {}, false},
        {"the resolved input source", [](auto& r) { r.qsResolvedInputSource = brisane::QSInputSource::rgbScan; }, true},
        {"the analysis version", [](auto& r) { r.qsAnalysisVersion = "qs-analysis-v7"; }, true},
        {"the film-type detection", [](auto& r) { r.qsFilmTypeDetection = brisane::QSFilmTypeDetection{}; }, true},
        {"all three",
         [](auto& r) {
             r.qsResolvedInputSource = brisane::QSInputSource::rgbScan;
             r.qsAnalysisVersion = "qs-analysis-v7";
             r.qsFilmTypeDetection = brisane::QSFilmTypeDetection{};
         },
         true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        model().modifyJobs([&](M::FrameList& jobs) { test.stamp(jobs[0].recipe); });
        model().clearNotYetBuiltCalls();
        // Attached after the recipe was stamped, because modifyJobs() itself changes the jobs
        // property and would be counted.
        test::PropertyChangeRecorder changes(model());

        model().invalidateDerivedState(a, false);

        const brisane::NegativeConversionRecipe& recipe = model().jobs()[0].recipe;
        EXPECT_FALSE(recipe.qsResolvedInputSource || recipe.qsAnalysisVersion || recipe.qsFilmTypeDetection);
        // The count is the same for one stamp as for all three, so the number of change notices
        // does not grow with the number of stamps. Without a stamp neither the jobs nor the save
        // task may change, which keeps a plain invalidation from scheduling a save.
        EXPECT_EQ(changes.count(WorkspaceProperty::jobs), test.written ? 3 : 0);
        EXPECT_EQ(changes.count(WorkspaceProperty::persistTask), test.written ? 1 : 0) << "one save scheduled";
    }
}

// State can outlive its frame's place in the queue. The invalidation must cope with an id that has
// neither a recipe to edit nor a file path to look up.
TEST_F(InvalidationTest, AFrameThatIsNotQueuedLosesItsStateButTouchesNoRecipeOrStore)
{
    // A random id that was never added to the queue, although state is seeded under it just as for
    // a real frame.
    const Uuid gone = Uuid::random();
    seedKeyedState(model(), gone);
    seedSlots(model(), gone);
    test::PropertyChangeRecorder changes(model());

    model().invalidateDerivedState(gone, false);

    EXPECT_FALSE(model().analyses().contains(gone));
    EXPECT_FALSE(model().sharpenedFullCache());
    // Without a recipe there are no spots to inspect, so the source flag decides alone. It is
    // false here, and the healed image stays, while the sharpened one above goes regardless.
    EXPECT_TRUE(model().healedFullCache()) << "not queued: healAffected is the source flag";
    EXPECT_TRUE(bench.thumbnailAnalysisStore->removedFiles.empty());
    EXPECT_EQ(changes.count(WorkspaceProperty::persistTask), 0) << "no save scheduled";
}

// A mask export may be waiting for the same scene analysis, so the running task may be cancelled
// only when no export is being prepared.
TEST_F(InvalidationTest, ASceneAnalysisFeedingAMaskExportKeepsRunning)
{
    for (const int preparations : {0, 1}) {
        SCOPED_TRACE(preparations);
        // A new task for each pass, because the one from the first pass is cancelled and could not
        // show anything in the second.
        const Task<SceneAnalysisResult> scene = model().tasks().start(analyseForAnHour());
        model().setSceneAnalysisTask(M::SceneAnalysisTaskRecord{a, {}, scene, nullptr});
        model().setMaskExportPreparationCount(preparations);

        model().invalidateSegmentationState(a);

        // With 0 preparations the task must be cancelled, with 1 it must still be running.
        EXPECT_EQ(scene.isCancelled(), preparations == 0);
        EXPECT_FALSE(model().sceneAnalysisTask()) << "the slot is cleared all the same";
    }
}

// The first call has to create a generation out of nothing, and the second has to replace it with
// a different one. A renewal that only touched existing entries would fail the first half.
TEST_F(InvalidationTest, SceneGenerationIsRenewedEvenWhenTheFrameHadNone)
{
    ASSERT_FALSE(model().sceneSourceGenerations().contains(a));
    model().invalidateSegmentationState(a);
    ASSERT_TRUE(model().sceneSourceGenerations().contains(a));
    const Uuid first = model().sceneSourceGenerations().at(a);
    model().invalidateSegmentationState(a);
    EXPECT_NE(model().sceneSourceGenerations().at(a), first);
}

// The two progress values belong to the full denoise. Only a proxy task is running here, so its
// end must neither reset them nor ask for a render.
TEST_F(InvalidationTest, AProxyDenoiseIsCancelledWithoutTouchingTheProgress)
{
    model().setDenoiseProxyTask(denoiseTask(model(), a));
    model().setDenoiseFullProgress(0.5);
    model().setDenoiseLocalizedProgress(0.5);
    const Task<void> proxy = model().denoiseProxyTask()->task;
    // Empties the log of recorded calls after the setup, so that the last check sees only what the
    // invalidation adds.
    model().clearNotYetBuiltCalls();

    model().invalidateDenoiseState(a);

    EXPECT_TRUE(proxy.isCancelled());
    EXPECT_FALSE(model().denoiseProxyTask());
    EXPECT_EQ(model().denoiseFullProgress(), 0.5);
    EXPECT_EQ(model().denoiseLocalizedProgress(), 0.5);
    EXPECT_TRUE(model().notYetBuiltCalls().empty()) << "only a dropped full denoise asks for a render";
}

// The key should differ only when the input of the sharpening differs. Denoise settings that have
// no effect are therefore brought to one fixed form, amount 0 with chroma only set.
TEST(SharpenInputKey, CarriesTheDenoiseSettingsOnlyWhileTheDenoiseModelIsLoaded)
{
    struct Case {
        bool denoiseLoaded;
        double amount;
        bool chromaOnly;
        double expectedAmount;
        bool expectedChromaOnly;
    };
    // Compare the first and the last case: a recipe with amount 0.6 and no denoise model gives the
    // same key values as amount 0 with the model loaded, namely 0 and true. Chroma only is taken
    // from the recipe just in the two middle cases, where the denoise really applies.
    const Case cases[] = {
        {false, 0.6, false, 0, true},
        {false, 0, false, 0, true},
        {true, 0.6, false, 0.6, false},
        {true, 0.6, true, 0.6, true},
        {true, 0, false, 0, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(::testing::Message() << "loaded " << test.denoiseLoaded << ", amount " << test.amount);
        test::ModelTestBench bench;
        // The runtime goes into the bench before makeModel(), so that the model is built with it.
        // The assertion on denoisePass() confirms that this worked before any key is compared.
        if (test.denoiseLoaded)
            bench.retouchModels->denoiseRuntime = test::makeIdleTileRuntime("scunet-1");
        WorkspaceModel& model = bench.makeModel();
        ASSERT_EQ(model.denoisePass() != nullptr, test.denoiseLoaded);
        brisane::NegativeConversionRecipe recipe;
        recipe.denoiseAmount = test.amount;
        recipe.denoiseChromaOnly = test.chromaOnly;
        // One default spot makes the comparison of the spots meaningful, as two empty lists would
        // match even if the key ignored them.
        recipe.spots = {brisane::HealSpot{}};
        const Uuid frame = Uuid::random();

        const M::SharpenInputKey key = model.sharpenInputKey(frame, recipe, brisane::FilmType::blackAndWhite);

        EXPECT_EQ(key.jobID, frame);
        EXPECT_EQ(key.spots, recipe.spots);
        EXPECT_EQ(key.denoiseAmount, test.expectedAmount);
        EXPECT_EQ(key.denoiseChromaOnly, test.expectedChromaOnly);
        EXPECT_EQ(key.filmType, brisane::FilmType::blackAndWhite);
    }
}

}  // namespace
}  // namespace quessel
