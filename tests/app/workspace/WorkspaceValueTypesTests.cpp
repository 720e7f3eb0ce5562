// The value types declared with the model: raw texts and case lists, and the equality and
// hashing the caches and sessions rely on.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "app/workspace/CropAspect.h"
#include "app/workspace/QueueValueTypes.h"
#include "app/workspace/SliderRowValueBoxEdits.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/export/ExportDateFormat.h"
#include "app/workspace/export/ExportSizeChoice.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"

namespace quessel {
namespace {

using brisane::fromString;
using PreviewMode = WorkspaceModel::PreviewMode;
using ZoomMode = WorkspaceModel::ZoomMode;
using Tool = WorkspaceModel::Tool;

// Pins down the texts, case order, equality and hashing of small workspace value types, so that a
// change to one of them shows up here. The tests build plain values and compare them, without
// making a model. The slider row's edit count is different: it is reached through free functions
// and belongs to no object here, so its test requires zero at the start and closes its last edit
// before it ends.
TEST(WorkspaceValueTypes, RawTextsReadOnlyTheirExactText)
{
    // The check is a function rather than a pair of values because the rows cover several enum
    // types, which could not share one column.
    struct Case {
        const char* name;
        std::function<bool()> holds;
    };
    // Accepted texts stand beside near misses: the enumerator's own name where it differs from the
    // text, as with Actual for "1:1" or isoHyphens for "hyphens", and the same word in another
    // letter case.
    const Case cases[] = {
        {"1:1 is actual", [] { return fromString<ZoomMode>("1:1") == ZoomMode::actual; }},
        {"Fit is fit", [] { return fromString<ZoomMode>("Fit") == ZoomMode::fit; }},
        {"Actual is none", [] { return !fromString<ZoomMode>("Actual"); }},
        {"fit is none", [] { return !fromString<ZoomMode>("fit"); }},
        {"Positive is positive", [] { return fromString<PreviewMode>("Positive") == PreviewMode::positive; }},
        {"positive is none", [] { return !fromString<PreviewMode>("positive"); }},
        {"Split is split", [] { return fromString<PreviewMode>("Split") == PreviewMode::split; }},
        {"filmBase is the film-base tool", [] { return fromString<Tool>("filmBase") == Tool::filmBase; }},
        {"FilmBase is none", [] { return !fromString<Tool>("FilmBase"); }},
        {"model is model", [] { return fromString<HealFillMode>("model") == HealFillMode::model; }},
        {"Model is none", [] { return !fromString<HealFillMode>("Model"); }},
        {"empty is none", [] { return !fromString<HealFillMode>(""); }},
        {"hyphens is the ISO date", [] { return fromString<ExportDateFormat>("hyphens") == ExportDateFormat::isoHyphens; }},
        {"isoHyphens is none", [] { return !fromString<ExportDateFormat>("isoHyphens"); }},
        {"original is the original size", [] { return fromString<ExportSizeChoice>("original") == ExportSizeChoice::original; }},
        {"full is none", [] { return !fromString<ExportSizeChoice>("full"); }},
    };
    // The row's name is printed because a failed call would otherwise say just that something was
    // false.
    for (const Case& c : cases)
        EXPECT_TRUE(c.holds()) << c.name;
}

// Joins the texts in list order with a space after each, so that one comparison covers content,
// order and number. ZoomMode gives "Fit 1:1 ", and the space at the end belongs to the expected
// text.
template <typename Enum>
std::string rawTexts()
{
    std::string texts;
    for (Enum value : brisane::allCases<Enum>())
        texts += std::string(toString(value)) + " ";
    return texts;
}

TEST(WorkspaceValueTypes, CaseListsAreInDeclarationOrder)
{
    EXPECT_EQ(rawTexts<PreviewMode>(), "Negative Positive Split ");
    EXPECT_EQ(rawTexts<ZoomMode>(), "Fit 1:1 ");
    EXPECT_EQ(rawTexts<Tool>(), "brush crop detail mask filmBase whiteBalance ");
    EXPECT_EQ(rawTexts<HealFillMode>(), "sampled model ");
    EXPECT_EQ(rawTexts<ExportSizeChoice>(), "small medium large original ");
    EXPECT_EQ(rawTexts<ExportDateFormat>(), "hyphens compact underscores ");
    // For the crop aspects the two ends and the length are fixed; the order between them is not
    // checked here.
    EXPECT_EQ(allCropAspects.front(), CropAspect::free);
    EXPECT_EQ(allCropAspects.back(), CropAspect::nineBySixteen);
    EXPECT_EQ(allCropAspects.size(), 11u);
}

TEST(WorkspaceValueTypes, SegmentationKeysDifferByTokenOrder)
{
    // The first two keys hold the same tokens in opposite order. The fourth differs from the first
    // in its kind alone, so both parts of the key are tested separately.
    const EditorSegmentationKey skyThenWater{brisane::MaskKind::sky, {"sky", "water"}};
    const EditorSegmentationKey waterThenSky{brisane::MaskKind::sky, {"water", "sky"}};
    const EditorSegmentationKey sameAsFirst{brisane::MaskKind::sky, {"sky", "water"}};
    const EditorSegmentationKey otherKind{brisane::MaskKind::water, {"sky", "water"}};

    EXPECT_NE(skyThenWater, waterThenSky);
    EXPECT_NE(skyThenWater, otherKind);
    EXPECT_EQ(skyThenWater, sameAsFirst);
    const std::hash<EditorSegmentationKey> hash;
    // Equal keys must hash alike. Unequal keys may collide, so nothing is expected of their
    // hashes.
    EXPECT_EQ(hash(skyThenWater), hash(sameAsFirst));
    // Three keys go in and two stay, because the third equals the first. This needs the hash and
    // the equality to agree.
    std::unordered_set<EditorSegmentationKey> keys{skyThenWater, waterThenSky, sameAsFirst};
    EXPECT_EQ(keys.size(), 2u);
}

TEST(WorkspaceValueTypes, UnavailableOutcomesAreEqualOnlyWithTheSameMessage)
{
    using Outcome = EditorSegmentationOutcome;
    EXPECT_EQ(Outcome::unavailable("No model"), Outcome::unavailable("No model"));
    EXPECT_NE(Outcome::unavailable("No model"), Outcome::unavailable("Detector failed"));
    // An empty message still means unavailable; the outcome must not collapse into absent.
    EXPECT_NE(Outcome::unavailable(""), Outcome::absent());
    EXPECT_EQ(Outcome::cleared(), Outcome::cleared());
    EXPECT_NE(Outcome::present(), Outcome::absent());
}

TEST(WorkspaceValueTypes, ClippedChannelPresenceComparesFrameAndFlag)
{
    using Presence = WorkspaceModel::ClippedChannelPresence;
    const brisane::Uuid frame = brisane::Uuid::random();
    const brisane::Uuid other = brisane::Uuid::random();
    EXPECT_EQ((Presence{frame, true}), (Presence{frame, true}));
    EXPECT_NE((Presence{frame, true}), (Presence{frame, false}));
    EXPECT_NE((Presence{frame, true}), (Presence{other, true}));
}

TEST(WorkspaceValueTypes, SegmentationRequestsHashTheirKeysInAnyOrder)
{
    const EditorSegmentationKey sky{brisane::MaskKind::sky, {"sky"}};
    const EditorSegmentationKey water{brisane::MaskKind::water, {"water"}};
    WorkspaceModel::SegmentationRequest first;
    first.keys = {sky, water};
    WorkspaceModel::SegmentationRequest second;
    // Inserted in the opposite order to the list above. Equal sets may iterate differently, so a
    // hash that depended on iteration order could differ for equal requests.
    second.keys.insert(water);
    second.keys.insert(sky);

    EXPECT_EQ(first, second);
    EXPECT_EQ(std::hash<WorkspaceModel::SegmentationRequest>{}(first),
              std::hash<WorkspaceModel::SegmentationRequest>{}(second));
    // The keys still match, so the rotation alone has to make the requests unequal.
    second.personRegionRotationDegrees = 90;
    EXPECT_NE(first, second);
}

TEST(SliderRowValueBoxEdits, CountsOpenEditsAndNeverGoesBelowZero)
{
    // The numbers below count from zero, so an edit left open earlier in the same process has to
    // stop the test here.
    ASSERT_EQ(sliderRow::valueBoxEditCount(), 0);
    sliderRow::valueBoxEditBegan();
    sliderRow::valueBoxEditBegan();
    EXPECT_EQ(sliderRow::valueBoxEditCount(), 2);
    sliderRow::valueBoxEditEnded();
    sliderRow::valueBoxEditEnded();
    // Two edits began and three end: 2, 1, 0, and still 0. Had the count gone to -1, the next
    // beginning would give 0 instead of 1.
    sliderRow::valueBoxEditEnded();
    EXPECT_EQ(sliderRow::valueBoxEditCount(), 0);
    sliderRow::valueBoxEditBegan();
    EXPECT_EQ(sliderRow::valueBoxEditCount(), 1) << "an end too many is not remembered";
    sliderRow::valueBoxEditEnded();
}

}  // namespace
}  // namespace quessel
