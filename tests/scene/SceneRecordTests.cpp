// The records scene analysis exchanges: keys, families, statuses, the version, crop records and
// the result's two masks.

#include <gtest/gtest.h>

#include <unordered_set>

#include "app/scene/CropPrediction.h"
#include "app/scene/RVSceneAnalysisError.h"
#include "app/scene/RVSceneAnalysisKey.h"
#include "app/scene/RVSceneAnalysisResult.h"
#include "app/scene/RVSceneAnalysisVersion.h"
#include "app/scene/RVSceneFamily.h"
#include "app/scene/RVSceneImageFeatures.h"
#include "app/scene/RVSceneModelStatus.h"

namespace quessel {
namespace {

using namespace RVSceneAnalysis;

// The generation is a fixed UUID, so separate calls give equal keys. The literal must stay
// parseable, because the optional is dereferenced unchecked.
RVSceneAnalysisKey sampleKey()
{
    return {*brisane::Uuid::fromString("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9"), 768, 512, analysisVersion()};
}

TEST(SceneAnalysisKey, EqualOnlyWhenAllFourFieldsAre)
{
    // One edit to one field. The lambdas capture nothing, so they convert to plain function
    // pointers.
    struct Change {
        const char* name;
        void (*apply)(RVSceneAnalysisKey&);
    };
    const Change changes[] = {
        {"generation", [](RVSceneAnalysisKey& k) { k.sourceGeneration = brisane::Uuid::random(); }},
        {"width", [](RVSceneAnalysisKey& k) { k.proxyWidth = 767; }},
        {"height", [](RVSceneAnalysisKey& k) { k.proxyHeight = 513; }},
        {"one character of the version", [](RVSceneAnalysisKey& k) { k.analysisVersion.back() = '5'; }},
        {"a longer version", [](RVSceneAnalysisKey& k) { k.analysisVersion += "+"; }},
    };
    const RVSceneAnalysisKey key = sampleKey();
    EXPECT_EQ(key, sampleKey());
    // Equal keys must hash alike or unordered containers would miss them. Unequal keys may
    // collide, so their hashes are not compared.
    EXPECT_EQ(std::hash<RVSceneAnalysisKey>{}(key), std::hash<RVSceneAnalysisKey>{}(sampleKey()));
    for (const Change& change : changes) {
        // Each change starts from a fresh copy, so a difference can only come from the one field
        // just edited.
        RVSceneAnalysisKey other = key;
        change.apply(other);
        EXPECT_NE(key, other) << change.name;
    }
}

// Generation and proxy size stay the same and only the first stage's number differs, 13 for 14.
// That is enough for a lookup to miss, so results of another version are not reused.
TEST(SceneAnalysisKey, CachesKeyedByItMissForAnotherVersion)
{
    std::unordered_set<RVSceneAnalysisKey> cache = {sampleKey()};
    RVSceneAnalysisKey older = sampleKey();
    older.analysisVersion = "rv-scene-analysis-detr448-consensus-13-encoded+";
    EXPECT_TRUE(cache.contains(sampleKey()));
    EXPECT_FALSE(cache.contains(older));
}

// The whole string is spelled out, so raising a stage's number or reordering the stages fails here
// until the expectation is updated too.
TEST(SceneAnalysisVersion, JoinsTheStageVersionsWithPlusSigns)
{
    EXPECT_EQ(analysisVersion(),
              "rv-scene-analysis-detr448-consensus-14-encoded+rv-scene-token-projection-4+"
              "rv-scene-family-refinement-24+rv-water-layered-surface-1+rv-sky-evidence-core-4+"
              "rv-sam2.1s-compose-4");
    // Comparing addresses shows that both calls return a reference to the same string object.
    EXPECT_EQ(&analysisVersion(), &analysisVersion()) << "built once";
}

// The numbers are pinned one by one, so reordering the families cannot silently change what a
// stored byte means. Bytes from 6 upwards that are tried here give no family.
TEST(SceneFamily, RawValuesAndTheirCases)
{
    const struct {
        std::uint8_t raw;
        std::optional<RVSceneFamily> family;
    } cases[] = {
        {0, RVSceneFamily::other},      {1, RVSceneFamily::sky},
        {2, RVSceneFamily::land},       {3, RVSceneFamily::water},
        {4, RVSceneFamily::vegetation}, {5, RVSceneFamily::builtEnvironment},
        {6, std::nullopt},              {255, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sceneFamilyFromRawValue(c.raw), c.family) << int(c.raw);
        // The way back from family to number exists only where the number named a family.
        if (c.family) {
            EXPECT_EQ(rawValue(*c.family), c.raw);
        }
    }
    EXPECT_EQ(allSceneFamilies.size(), 6u);
    EXPECT_EQ(description(RVSceneFamily::builtEnvironment), "builtEnvironment");
}

TEST(SceneModelStatus, UnavailableStatusesAreEqualByTheirMessage)
{
    EXPECT_EQ(RVSceneModelStatus::unavailable("a"), RVSceneModelStatus::unavailable("a"));
    EXPECT_NE(RVSceneModelStatus::unavailable("a"), RVSceneModelStatus::unavailable("b"));
    // An empty message still means unavailable: the kind of status is compared, not just the text.
    EXPECT_NE(RVSceneModelStatus::unavailable(""), RVSceneModelStatus::available());
    EXPECT_NE(RVSceneModelStatus::available(), RVSceneModelStatus::cancelled());
    EXPECT_EQ(std::hash<RVSceneModelStatus>{}(RVSceneModelStatus::unavailable("a")),
              std::hash<RVSceneModelStatus>{}(RVSceneModelStatus::unavailable("a")));
    EXPECT_TRUE(RVSceneModelStatus::available().isAvailable());
}

// Each name is checked in both directions. Reading is case-sensitive, so "Available" yields
// nothing.
TEST(CropRecords, StatusRawValuesAreTheCaseNames)
{
    const struct {
        CropPrediction::Status status;
        const char* raw;
    } cases[] = {
        {CropPrediction::Status::available, "available"},
        {CropPrediction::Status::modelUnavailable, "modelUnavailable"},
        {CropPrediction::Status::cropCreationFailed, "cropCreationFailed"},
        {CropPrediction::Status::inferenceFailed, "inferenceFailed"},
        {CropPrediction::Status::notAttempted, "notAttempted"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toString(c.status), c.raw);
        EXPECT_EQ(cropPredictionStatusFromString(c.raw), c.status);
    }
    EXPECT_EQ(cropPredictionStatusFromString("Available"), std::nullopt);
}

TEST(CropRecords, PixelRectsAreOneGeometryWhenEqual)
{
    const PixelRect a{0, 64, 384, 384};
    // Three rectangles go in and two remain, because the set compares coordinates and sizes.
    std::unordered_set<PixelRect> geometries = {a, PixelRect{0, 64, 384, 384}, PixelRect{192, 64, 384, 384}};
    EXPECT_EQ(geometries.size(), 2u);
    EXPECT_TRUE(a.contains(0, 64));
    // The last pixel inside: 0 + 384 − 1 = 383 and 64 + 384 − 1 = 447. Right and bottom edges are
    // exclusive.
    EXPECT_TRUE(a.contains(383, 447));
    EXPECT_FALSE(a.contains(384, 100)) << "the right edge is outside";
    EXPECT_FALSE(a.contains(10, 63));
    EXPECT_FALSE((PixelRect{5, 5, 0, 3}.contains(5, 5))) << "an empty rectangle contains nothing";
}

TEST(SceneImageFeatures, DefaultRecordIsBlackWithNeutralChroma)
{
    const RVSceneImageFeatures f = RVSceneImageFeatures::defaultRecord(3, 2);
    EXPECT_EQ(f.width, 3);
    EXPECT_EQ(f.height, 2);
    // Log luma is plain 0 in this record, whereas imageFeatures gives about −8.3178 for black
    // pixels, so the two are not interchangeable.
    for (const std::vector<float>* plane : {&f.luma, &f.logLuma, &f.saturation, &f.gradientMagnitude, &f.localTexture})
        EXPECT_EQ(*plane, std::vector<float>(6, 0.0f));
    for (const std::vector<float>* plane : {&f.chromaR, &f.chromaG, &f.chromaB})
        EXPECT_EQ(*plane, std::vector<float>(6, 1.0f / 3.0f));
}

TEST(SceneAnalysisError, CarriesItsSentence)
{
    const RVSceneAnalysisError error(RVSceneAnalysisError::Case::bufferConversionFailed);
    // what() returns a C string, so the text is compared and not the pointer.
    EXPECT_STREQ(error.what(), "The scene-analysis image buffer could not be created.");
    EXPECT_EQ(error, RVSceneAnalysisError(RVSceneAnalysisError::Case::bufferConversionFailed));
}

// A 4 × 2 result: resolved classes and a water surface of sea and river on part of it.
Result resultWithSurface()
{
    Result result;
    result.width = 4;
    result.height = 2;
    // The two lists are read pixel by pixel. Pixel 1 is sea by class but has no surface, pixel 2
    // is sand under a river surface, and pixel 5 has neither class nor surface. −1 stands for none
    // in both lists.
    result.resolvedClassIDs = {155, 155, 154, 187, 148, -1, 154, 3};
    result.waterSurfaceSubtypes = {155, -1, 148, -1, 148, -1, -1, 178};
    return result;
}

// A pixel is marked 255 when its class is in the set and its surface subtype is −1. For {187, 3,
// 148} only pixel 3 remains, because the surface claims pixel 4 (148) and pixel 7 (3).
TEST(SceneAnalysisResult, ResolvedClassMaskLeavesTheWaterSurfaceOut)
{
    const struct {
        const char* name;
        SceneClassIDSet ids;
        std::vector<std::uint8_t> mask;
    } cases[] = {
        {"sea: only the pixel the surface does not claim", {155}, {0, 255, 0, 0, 0, 0, 0, 0}},
        {"sand: the pixel under the river surface stays out", {154}, {0, 0, 0, 0, 0, 0, 255, 0}},
        {"several classes", {187, 3, 148}, {0, 0, 0, 255, 0, 0, 0, 0}},
        {"no class", {}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"-1 marks unclassified pixels off the surface", {-1}, {0, 0, 0, 0, 0, 255, 0, 0}},
    };
    const Result result = resultWithSurface();
    for (const auto& c : cases)
        EXPECT_EQ(result.resolvedClassMask(c.ids), c.mask) << c.name;
}

// The counterpart looks at the surface subtype alone. River marks pixel 2 although its class is
// sand. A −1 in the set is ignored here, while the class mask accepts it as a class.
TEST(SceneAnalysisResult, WaterSubtypeMaskMarksOnlySurfacePixelsOfTheSet)
{
    const struct {
        const char* name;
        SceneClassIDSet subtypes;
        std::vector<std::uint8_t> mask;
    } cases[] = {
        {"sea, whatever the resolved class", {155}, {255, 0, 0, 0, 0, 0, 0, 0}},
        {"river", {148}, {0, 0, 255, 0, 255, 0, 0, 0}},
        {"all three", {148, 155, 178}, {255, 0, 255, 0, 255, 0, 0, 255}},
        {"-1 never marks a pixel", {-1}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"empty set", {}, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    const Result result = resultWithSurface();
    for (const auto& c : cases)
        EXPECT_EQ(result.waterSubtypeMask(c.subtypes), c.mask) << c.name;
}

TEST(SceneAnalysisResult, IsSharedAsAConstantObject)
{
    auto made = std::make_shared<Result>(resultWithSurface());
    const SharedResult shared = made;
    // Dropping the mutable pointer leaves the constant one as sole owner, and the result must
    // still be readable through it.
    made.reset();
    // Checked at compile time: holders of a SharedResult cannot change what others see through the
    // same object.
    static_assert(std::is_const_v<SharedResult::element_type>);
    EXPECT_EQ(shared->width, 4);
}

}  // namespace
}  // namespace quessel
