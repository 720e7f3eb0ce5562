// What a render can take from the frame's segmentation caches: the bitmap of each detected
// component whose cached mask still belongs to it, and the replay statuses and detector failures
// of people and object components. Also: the render pass hands those bitmaps to the engine.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/model/SemanticMaskReplayKey.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/segmentation/SemanticReplayStatus.h"
#include "app/scene/GrayMaskImage.h"
#include "app/scene/RVSemanticMask.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"
#include "app/workspace/segmentation/SemanticMaskCurrency.h"
#include "support/workspace/ModelTestBench.h"

namespace quessel {
namespace {

using brisane::MaskComponent;
using brisane::MaskKind;
using brisane::PersonRegion;
using Entry = WorkspaceModel::SemanticMaskCacheEntry;
using Failure = WorkspaceModel::MaskDetectorFailure;
using Status = SemanticReplayStatus;

// Four equal bytes make a 2 × 2 mask. Tests that hold several masks give each its own value, so a
// bitmap returned for the wrong component is noticed.
brisane::Image grayMask(std::uint8_t value)
{
    const std::array<std::uint8_t, 4> bytes{value, value, value, value};
    return makeGrayMaskImage(bytes, 2, 2);
}

// Tokens are stored just as given, with their order and repeats, so a test can check that the
// cache lookup evens them out.
MaskComponent component(MaskKind kind, std::vector<std::string> tokens = {})
{
    MaskComponent result(kind);
    result.semanticClassTokens = std::move(tokens);
    return result;
}

// A person with a stored anchor, optionally with regions.
MaskComponent person(std::vector<PersonRegion> regions = {})
{
    MaskComponent result(MaskKind::person);
    brisane::SemanticInstanceAnchor anchor;
    anchor.areaFraction = 0.2;
    // The anchor and the version string are what the currency cases alter later, so they need
    // definite starting values here.
    result.semanticAnchors = {anchor};
    result.semanticMaskVersion = "people-1";
    result.personRegions = std::move(regions);
    return result;
}

// A cache entry made for the component as it stands, under `rotation` when it has regions.
Entry entryFor(const MaskComponent& component, const brisane::NegativeConversionRecipe& recipe, const brisane::Image& mask,
               Status status = Status::resolved, std::optional<Failure> couldNotRun = std::nullopt)
{
    Entry entry;
    entry.key = brisane::SemanticMaskReplayKey(component);
    // The rotation is recorded only for a component with regions. Without them the field stays
    // empty, and a value there would make the entry unfit for its component.
    if (hasPersonRegions(component))
        entry.personRegionRotationDegrees = orientedRotationDegrees(recipe);
    entry.mask = mask;
    entry.status = status;
    entry.couldNotRun = couldNotRun;
    return entry;
}

// Deals the components out in turn: even positions go to the first layer, odd ones to the disabled
// second. With three components, 0 and 2 land in the first and 1 in the second, so any list of two
// or more exercises both layers.
brisane::NegativeConversionRecipe recipeWith(std::vector<MaskComponent> components)
{
    brisane::NegativeConversionRecipe recipe;
    brisane::MaskLayer first;
    brisane::MaskLayer second;
    second.enabled = false;  // disabled layers are read too
    for (std::size_t index = 0; index < components.size(); ++index)
        (index % 2 == 0 ? first : second).components.push_back(components[index]);
    recipe.maskLayers = {first, second};
    return recipe;
}

class ComponentMasksTest : public testing::Test {
protected:
    // The model has to exist before a frame can be added. This is the only frame at first, which
    // is why a test may reach it as jobs[0].
    ComponentMasksTest()
    {
        bench.makeModel();
        frame = bench.addFrame("/scans/a.tif");
    }

    WorkspaceModel& model() { return bench.model(); }

    void cacheSegmentation(const EditorSegmentationKey& key, const brisane::Image& image)
    {
        // Caching again under the same key replaces the earlier image, and a frame without entries
        // gets its map on first use.
        model().modifySegmentationCache([&](auto& cache) { cache[frame][key] = image; });
    }

    // The entry is filed under the component's id, while the entry's own key describes the state
    // it was made for. Altering the component afterwards therefore leaves the entry findable but
    // possibly out of date.
    void cacheSemantic(const MaskComponent& owner, const Entry& entry)
    {
        model().modifySemanticMaskCache([&](auto& cache) { cache[frame][owner.id] = entry; });
    }

    test::ModelTestBench bench;
    brisane::Uuid frame;
};

TEST_F(ComponentMasksTest, EachDetectedKindGetsTheBitmapOfItsKey)
{
    const auto landTokens = RVSemanticMask::allTokens(MaskKind::land);
    // Two tokens are the least that can be reordered, and the check stops the test before they are
    // indexed.
    ASSERT_GE(landTokens.size(), 2u);
    const brisane::Image subjectMask = grayMask(200);
    const brisane::Image skyMask = grayMask(150);
    const brisane::Image landMask = grayMask(100);
    const brisane::Image waterMask = grayMask(50);
    cacheSegmentation({MaskKind::subject, {}}, subjectMask);
    cacheSegmentation({MaskKind::sky, {}}, skyMask);
    // The cached key holds the tokens sorted and without repeats. Both land components below, one
    // reversed and one with a repeat, have to be reduced to this form to find the mask. Sorting
    // here avoids relying on the order in which allTokens lists them.
    std::vector<std::string> sorted = {landTokens[0], landTokens[1]};
    std::sort(sorted.begin(), sorted.end());
    cacheSegmentation({MaskKind::land, sorted}, landMask);
    cacheSegmentation({MaskKind::water, {}}, waterMask);

    const MaskComponent subject = component(MaskKind::subject);
    // No entry is cached under the background kind. The expected table gives this component the
    // subject's bitmap, unchanged, so background and subject share one cached mask.
    const MaskComponent background = component(MaskKind::background);
    const MaskComponent sky = component(MaskKind::sky);
    // The same set of tokens in another order and with a repeat.
    const MaskComponent landA = component(MaskKind::land, {landTokens[1], landTokens[0]});
    const MaskComponent landB = component(MaskKind::land, {landTokens[0], landTokens[1], landTokens[0]});
    // A component without tokens looks up the key with an empty list, which is exactly how the
    // water mask was cached above.
    const MaskComponent waterWithoutTokens = component(MaskKind::water);
    const MaskComponent vegetation = component(MaskKind::vegetation, {"tree"});  // nothing cached
    const MaskComponent brush = component(MaskKind::brush);
    const MaskComponent gradient = component(MaskKind::linearGradient);
    const brisane::NegativeConversionRecipe recipe =
        recipeWith({subject, background, sky, landA, landB, waterWithoutTokens, vegetation, brush, gradient});

    const auto masks = model().cachedComponentMasks(frame, recipe);

    // Pointers to the locals above, so each row compares with the very image that was cached and
    // uses the id of the component placed in the recipe.
    struct Expected {
        const MaskComponent* component;
        const brisane::Image* mask;
    };
    const Expected expected[] = {{&subject, &subjectMask}, {&background, &subjectMask}, {&sky, &skyMask},
                                 {&landA, &landMask},      {&landB, &landMask},          {&waterWithoutTokens, &waterMask}};
    // Nine components go in and six are expected. The size check is what proves that vegetation,
    // brush and gradient got nothing, since the loop looks only at the expected ids.
    EXPECT_EQ(masks.size(), std::size(expected));
    for (const Expected& row : expected) {
        ASSERT_TRUE(masks.contains(row.component->id)) << toString(row.component->kind);
        EXPECT_TRUE(masks.at(row.component->id).isSameImage(*row.mask)) << toString(row.component->kind);
    }
    // The recipe holds no person or object component, so there is no replay status to report even
    // though six bitmaps were found.
    EXPECT_TRUE(model().cachedSemanticStatuses(frame, recipe).empty());
}

TEST_F(ComponentMasksTest, NothingWithoutLayersOrWithoutCacheEntries)
{
    // With a subject mask cached for `frame`, the first empty result can only come from the recipe
    // having no layers. The second frame then has layers but no entries, which shows that lookups
    // do not reach into another frame's cache.
    cacheSegmentation({MaskKind::subject, {}}, grayMask(1));
    EXPECT_TRUE(model().cachedComponentMasks(frame, brisane::NegativeConversionRecipe()).empty());
    const brisane::NegativeConversionRecipe recipe = recipeWith({component(MaskKind::subject), person()});
    const brisane::Uuid other = bench.addFrame("/scans/b.tif");
    EXPECT_TRUE(model().cachedComponentMasks(other, recipe).empty());
    EXPECT_TRUE(model().cachedSemanticStatuses(other, recipe).empty());
    EXPECT_TRUE(model().cachedSemanticCouldNotRun(other, recipe).empty());
}

TEST_F(ComponentMasksTest, APeopleOrObjectMaskCountsOnlyWhileItBelongsToItsComponent)
{
    // Each case caches an entry that fits, applies one change, and says whether the entry still
    // counts afterwards.
    struct Case {
        const char* name;
        // Changes the component (and the recipe) after its entry was cached.
        std::function<void(MaskComponent&, brisane::NegativeConversionRecipe&)> change;
        bool current;
    };
    // A changed anchor, version or region list makes the entry stale. Rotation does not when the
    // person has no regions, because nothing in such an entry depends on it.
    const Case cases[] = {
        {"unchanged", [](MaskComponent&, brisane::NegativeConversionRecipe&) {}, true},
        {"another person chosen",
         [](MaskComponent& c, brisane::NegativeConversionRecipe&) { c.semanticAnchors[0].areaFraction = 0.4; }, false},
        {"a new mask version", [](MaskComponent& c, brisane::NegativeConversionRecipe&) { c.semanticMaskVersion = "people-2"; },
         false},
        {"regions changed",
         [](MaskComponent& c, brisane::NegativeConversionRecipe&) { c.personRegions = {PersonRegion::hair}; }, false},
        {"turned a quarter, without regions",
         [](MaskComponent&, brisane::NegativeConversionRecipe& r) { r.rotationDegrees = 90; }, true},
    };
    for (const Case& test : cases) {
        // A new person, recipe and mask for each case keep one case's change from reaching the
        // next.
        MaskComponent owner = person();
        brisane::NegativeConversionRecipe recipe;
        const brisane::Image mask = grayMask(255);
        // The status and the failure both differ from entryFor's defaults, so finding them in the
        // results shows they were read from this entry and not filled in.
        cacheSemantic(owner, entryFor(owner, recipe, mask, Status::unmatchedOrAmbiguous, Failure::noPositive));
        test.change(owner, recipe);
        // recipeWith copies the component, so this must run after the change has been made. Of the
        // case's own recipe only the rotation is carried over, that being the one recipe field a
        // case alters.
        const brisane::NegativeConversionRecipe current = [&] {
            brisane::NegativeConversionRecipe withLayer = recipeWith({owner});
            withLayer.rotationDegrees = recipe.rotationDegrees;
            return withLayer;
        }();

        const auto masks = model().cachedComponentMasks(frame, current);
        const auto statuses = model().cachedSemanticStatuses(frame, current);
        const auto failures = model().cachedSemanticCouldNotRun(frame, current);
        // All three queries must agree on whether the entry is current. A status or failure
        // reported for a mask that was itself rejected would describe a component that no longer
        // exists in that form.
        EXPECT_EQ(masks.contains(owner.id), test.current) << test.name;
        EXPECT_EQ(statuses.contains(owner.id), test.current) << test.name;
        EXPECT_EQ(failures.contains(owner.id), test.current) << test.name;
        // A stale entry has no element to read, so the values are compared only when one is
        // expected.
        if (test.current) {
            EXPECT_TRUE(masks.at(owner.id).isSameImage(mask)) << test.name;
            EXPECT_EQ(statuses.at(owner.id), Status::unmatchedOrAmbiguous) << test.name;
            EXPECT_EQ(failures.at(owner.id), Failure::noPositive) << test.name;
        }
    }
}

TEST_F(ComponentMasksTest, PersonRegionsCountOnlyUnderTheRotationTheyWereMadeFor)
{
    MaskComponent withRegions = person({PersonRegion::hair, PersonRegion::clothes});
    MaskComponent withoutRegions = person();
    brisane::NegativeConversionRecipe recipe = recipeWith({withRegions, withoutRegions});
    cacheSemantic(withRegions, entryFor(withRegions, recipe, grayMask(9)));
    // Only the recorded rotation sets this entry apart from one that would be accepted: its key
    // still fits the component. Even a recorded 0 is enough to have the mask dropped.
    Entry recordsARotation = entryFor(withoutRegions, recipe, grayMask(8));
    recordsARotation.personRegionRotationDegrees = 0;  // a mask without regions records none
    cacheSemantic(withoutRegions, recordsARotation);

    auto masks = model().cachedComponentMasks(frame, recipe);
    EXPECT_TRUE(masks.contains(withRegions.id));
    EXPECT_FALSE(masks.contains(withoutRegions.id));

    // The entry still carries the rotation the recipe had when it was made, so turning the recipe
    // alone makes it unusable while its key still matches.
    recipe.rotationDegrees = 90;
    masks = model().cachedComponentMasks(frame, recipe);
    EXPECT_FALSE(masks.contains(withRegions.id)) << "no bitmap until the regions are made again for 90°";

    // Mirrored at 180 the frame is still shown at 180: a mask made at 180 still counts.
    recipe.rotationDegrees = 180;
    // Made before `mirrored` is set, so the entry records the rotation of the unmirrored frame.
    // The lookup then works it out again with mirroring on and has to arrive at the same value.
    cacheSemantic(withRegions, entryFor(withRegions, recipe, grayMask(7)));
    recipe.mirrored = true;
    EXPECT_TRUE(model().cachedComponentMasks(frame, recipe).contains(withRegions.id));
}

TEST_F(ComponentMasksTest, TheResultsAreCopiesThatLaterCacheChangesLeaveAlone)
{
    const MaskComponent subject = component(MaskKind::subject);
    const brisane::NegativeConversionRecipe recipe = recipeWith({subject});
    const brisane::Image first = grayMask(1);
    cacheSegmentation({MaskKind::subject, {}}, first);
    // The result is taken first, then its source is overwritten and finally the frame's whole
    // cache is erased. A result that referred to the cache instead of holding its own images would
    // fail one of the checks below.
    const auto masks = model().cachedComponentMasks(frame, recipe);
    cacheSegmentation({MaskKind::subject, {}}, grayMask(2));
    model().modifySegmentationCache([&](auto& cache) { cache.erase(frame); });
    ASSERT_TRUE(masks.contains(subject.id));
    EXPECT_TRUE(masks.at(subject.id).isSameImage(first));
}

TEST_F(ComponentMasksTest, ThePreviewRenderHandsTheCachedBitmapsToTheEngine)
{
    const MaskComponent subject = component(MaskKind::subject);
    // A gradient has no cached bitmap, so it must not appear in what the engine receives; hence
    // the count of one below.
    const MaskComponent gradient = component(MaskKind::linearGradient);
    // Only the layers are replaced, and the rest of the frame's recipe stays as it was. The copied
    // component keeps its id, which is what the bitmap is looked up by at the end.
    model().modifyJobs([&](auto& jobs) { jobs[0].recipe.maskLayers = recipeWith({subject, gradient}).maskLayers; });
    const brisane::Image mask = grayMask(128);
    cacheSegmentation({MaskKind::subject, {}}, mask);
    // cv::Mat takes rows before columns, so this source is 12 wide and 8 high. It must be in place
    // before the render is requested.
    bench.imageLoader->setImage("/scans/a.tif", brisane::makeImage(cv::Mat(8, 12, CV_8UC3, cv::Scalar(40, 120, 200)),
                                                                   brisane::ColorSpace::sRGB()));
    model().selectFrames({frame});
    model().requestRender(false);
    // Once the preview has been published, the engine's render call has been made, so the list
    // read next is complete for this frame.
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return model().renderedPreviews().contains(frame); }));

    const auto calls = bench.engine->renderCalls();
    ASSERT_FALSE(calls.empty());
    // The last call is the one checked, in case selecting the frame has already started an earlier
    // render. The reference points into the local `calls`, which outlives it.
    const brisane::ComponentMaskBitmaps& handed = calls.back().componentMasks;
    ASSERT_EQ(handed.size(), 1u);
    ASSERT_TRUE(handed.contains(subject.id));
    EXPECT_TRUE(handed.at(subject.id).isSameImage(mask));
}

}  // namespace
}  // namespace quessel
