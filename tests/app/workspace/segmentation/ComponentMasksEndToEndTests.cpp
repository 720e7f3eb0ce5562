// Cached component masks through the real render pass and engine, on a small synthetic negative:
// a subject layer that raises the exposure brightens exactly where its cached mask is white, and
// a people layer whose cached mask no longer belongs to it gets no bitmap, so the engine leaves
// that layer out.

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/model/SemanticMaskReplayKey.h"
#include "app/platform/Tasks.h"
#include "app/scene/GrayMaskImage.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"
#include "app/workspace/services/ApplicationModel.h"
#include "support/ManualScheduler.h"
#include "support/workspace/FakeModelHost.h"
#include "support/workspace/ModelEnd.h"
#include "support/workspace/ThrowawayHome.h"
#include "tests/support/SyntheticNegativeFile.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

using brisane::MaskKind;
// Mask and frame share these dimensions, so column x of a mask built here lies over column x of
// the preview and no rescaling blurs the edge between white and black.
constexpr int width = test::syntheticNegativeWidth;
constexpr int height = test::syntheticNegativeHeight;

// A mask of the whole frame, white on its left half.
brisane::Image leftHalfWhite()
{
    // Everything starts at 0 and the loop writes 255 only for x below width / 2, so the right half
    // stays black.
    std::vector<std::uint8_t> bytes(std::size_t(width) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x)
            bytes[std::size_t(y) * width + x] = 255;
    return makeGrayMaskImage(bytes, width, height);
}

// Steps by the image's own channel count, so it reads three or four channels alike: at x = 10 with
// three channels it takes byte 31. Green is the second byte in both RGB and BGR order.
int greenAt(const brisane::Image& image, int x, int y)
{
    return image.row(y)[x * image.channels() + 1];
}

brisane::MaskLayer brighteningLayer(const brisane::MaskComponent& component)
{
    brisane::MaskLayer layer;
    layer.components = {component};
    layer.exposure = 1.0;
    return layer;
}

class ComponentMasksEndToEnd : public testing::Test {
protected:
    // The file must be on disk before the job that names it is rendered. The job's id is kept
    // first because `jobs` receives a copy. The baseline is rendered last, with no layers, and
    // every test measures against it.
    ComponentMasksEndToEnd()
    {
        test::writeSyntheticNegative(scans / "negative.tif");
        brisane::NegativeConversionJob job(scans / "negative.tif");
        frame = job.id();
        model().modifyJobs([&](auto& jobs) { jobs.push_back(job); });
        model().selectFrames({frame});
        baseline = renderedWith({});
    }
    ~ComponentMasksEndToEnd() override { test::endModelAsTheQuitDoes(scheduler, model_); }

    WorkspaceModel& model() { return *model_; }

    // The preview published after the frame's layers are set to `layers`.
    brisane::Image renderedWith(std::vector<brisane::MaskLayer> layers)
    {
        model().modifyJobs([&](auto& jobs) { jobs[0].recipe.maskLayers = std::move(layers); });
        // The wait below asks for a preview of this frame. Were the previous one left in place, it
        // would already satisfy that condition and could be returned as the new result.
        model().modifyRenderedPreviews([&](auto& previews) { previews.erase(frame); });
        model().requestRender(false);
        // An EXPECT rather than an ASSERT, because ASSERT needs a function returning void. If the
        // render never finishes, the caller gets a null image.
        EXPECT_TRUE(scheduler.runUntil([&] {
            return !model().renderInFlight() && !model().isRendering() && model().renderedPreviews().contains(frame);
        }));
        return model().renderedPreviews().contains(frame) ? model().renderedPreviews().at(frame) : brisane::Image();
    }

    test::TemporaryDirectory home;
    test::TemporaryDirectory scans;
    // Members are built in the order they are declared: the throwaway home needs `home`, `runtime`
    // needs the scheduler, and the model needs both `runtime` and `services`. Keep that order when
    // adding one.
    test::ThrowawayHome throwaway{home.path()};
    test::ManualScheduler scheduler;
    TaskRuntime runtime{scheduler, WorkerPoolSizes{2, 2}};
    SharedServices services = SharedServices::open(ApplicationLocations::standard());
    std::unique_ptr<WorkspaceModel> model_ =
        makeApplicationModel(runtime, services, std::make_shared<test::FakeModelHost>());
    brisane::Uuid frame;
    brisane::Image baseline;
};

TEST_F(ComponentMasksEndToEnd, ASubjectLayerActsWhereItsCachedMaskIsWhite)
{
    ASSERT_FALSE(baseline.isNull());
    // The key is the kind plus an empty token list, matching a subject component that carries no
    // class tokens. The entry must be cached before the render is requested.
    model().modifySegmentationCache([&](auto& cache) { cache[frame][{MaskKind::subject, {}}] = leftHalfWhite(); });

    const brisane::Image preview = renderedWith({brighteningLayer(brisane::MaskComponent(MaskKind::subject))});

    ASSERT_EQ(preview.width(), width);
    const int y = height / 2;
    // Eighths keep the samples away from the mask's edge at 4/8: 1/8 and 3/8 fall in the white
    // half, 5/8 and 7/8 in the black one.
    for (const int x : {width / 8, width * 3 / 8})
        EXPECT_GT(greenAt(preview, x, y), greenAt(baseline, x, y) + 10) << "left, x " << x;
    for (const int x : {width * 5 / 8, width * 7 / 8})
        EXPECT_NEAR(greenAt(preview, x, y), greenAt(baseline, x, y), 1) << "right, x " << x;
}

TEST_F(ComponentMasksEndToEnd, APeopleLayerWhoseCachedMaskNoLongerFitsIsLeftOut)
{
    ASSERT_FALSE(baseline.isNull());
    brisane::MaskComponent person(MaskKind::person);
    brisane::SemanticInstanceAnchor anchor;
    anchor.areaFraction = 0.3;
    person.semanticAnchors = {anchor};
    WorkspaceModel::SemanticMaskCacheEntry entry;
    // The key is taken while the area fraction is still 0.3. The change to 0.5 has to come
    // afterwards, or key and component would still agree.
    entry.key = brisane::SemanticMaskReplayKey(person);
    entry.mask = leftHalfWhite();
    person.semanticAnchors[0].areaFraction = 0.5;  // another person chosen since
    // The person keeps its id, so a lookup by id still finds this entry, and only the comparison
    // of keys can turn it down.
    model().modifySemanticMaskCache([&](auto& cache) { cache[frame][person.id] = entry; });

    const brisane::Image preview = renderedWith({brighteningLayer(person)});

    ASSERT_EQ(preview.width(), width);
    // The first column lies under the white half, where an accepted mask would have brightened it;
    // the second lies under black. Both must stay at the baseline.
    for (const int x : {width / 8, width * 7 / 8})
        EXPECT_NEAR(greenAt(preview, x, height / 2), greenAt(baseline, x, height / 2), 1) << "x " << x;
}

}  // namespace
}  // namespace quessel
