// Segmentation keys of components, the scene-feed test, oriented rotation, whether a cached
// people or object mask still belongs to its component, and the order of a request's work.

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/model/PersonRegionSemantics.h"
#include "app/scene/RVSemanticMask.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"
#include "app/workspace/segmentation/SemanticMaskCurrency.h"

namespace quessel {
namespace {

using brisane::MaskComponent;
using brisane::MaskKind;
using brisane::PersonRegion;
using Key = EditorSegmentationKey;
using Entry = WorkspaceModel::SemanticMaskCacheEntry;
using Work = WorkspaceModel::SemanticSegmentationWork;
using Request = WorkspaceModel::SegmentationRequest;

// Checks the value types and free functions that decide which mask work a component needs and
// whether an earlier result still fits it. Two helpers build components, one from a kind and its
// class tokens, the other as a person with an anchor and regions. Most tests run a table of cases
// through one function: making a key, asking whether it needs the scene feed, orienting a
// rotation, or matching a cached entry to its component. The last one covers how whole requests
// sort, compare and hash. No workspace model is created, so the cases are independent of each
// other.
MaskComponent component(MaskKind kind, std::vector<std::string> tokens = {})
{
    MaskComponent result(kind);
    result.semanticClassTokens = std::move(tokens);
    return result;
}

TEST(SegmentationKeys, EveryKindsKeyOfAComponent)
{
    struct Case {
        MaskComponent component;
        Key expected;
    };
    // Background shares the subject's key, so both can use one result. Tokens are kept for land,
    // water, vegetation and buildings and dropped for the other kinds, which is why an "x"
    // disappears. Kept tokens come out sorted and without duplicates: sand, field, sand becomes
    // field, sand, so the order in which classes were chosen makes no second key.
    const Case cases[] = {
        {component(MaskKind::subject, {"x"}), {MaskKind::subject, {}}},
        {component(MaskKind::background, {"x"}), {MaskKind::subject, {}}},
        {component(MaskKind::sky, {"x"}), {MaskKind::sky, {}}},
        {component(MaskKind::person, {"x"}), {MaskKind::person, {}}},
        {component(MaskKind::object), {MaskKind::object, {}}},
        {component(MaskKind::linearGradient), {MaskKind::linearGradient, {}}},
        {component(MaskKind::radialGradient), {MaskKind::radialGradient, {}}},
        {component(MaskKind::brush), {MaskKind::brush, {}}},
        {component(MaskKind::luminanceRange), {MaskKind::luminanceRange, {}}},
        {component(MaskKind::colorRange, {"x"}), {MaskKind::colorRange, {}}},
        {component(MaskKind::land, {"sand", "field", "sand"}), {MaskKind::land, {"field", "sand"}}},
        {component(MaskKind::water, {"sea", "River", "sea"}), {MaskKind::water, {"River", "sea"}}},
        {component(MaskKind::vegetation, {}), {MaskKind::vegetation, {}}},
        {component(MaskKind::buildings, {"b", "a"}), {MaskKind::buildings, {"a", "b"}}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(Key::forComponent(test.component), test.expected) << toString(test.component.kind);
}

TEST(SegmentationKeys, OrderedByTheKindsStoredIdentifierThenTokens)
{
    // Two buildings keys differ only in their token, so the tokens have to break the tie between
    // equal kinds. The kinds themselves come out alphabetically, from buildings to water.
    std::vector<Key> keys = {{MaskKind::water, {}},   {MaskKind::sky, {}},          {MaskKind::buildings, {"b"}},
                             {MaskKind::subject, {}}, {MaskKind::buildings, {"a"}}, {MaskKind::land, {}}};
    std::sort(keys.begin(), keys.end());
    const std::vector<Key> expected = {{MaskKind::buildings, {"a"}}, {MaskKind::buildings, {"b"}},
                                       {MaskKind::land, {}},         {MaskKind::sky, {}},
                                       {MaskKind::subject, {}},      {MaskKind::water, {}}};
    EXPECT_EQ(keys, expected);
}

TEST(SegmentationKeys, SceneFeedKeys)
{
    const auto landTokens = RVSemanticMask::allTokens(MaskKind::land);
    const auto waterTokens = RVSemanticMask::allTokens(MaskKind::water);
    // The cases below index two land tokens and one water token, so the test must stop here if the
    // lists are shorter.
    ASSERT_GE(landTokens.size(), 2u);
    ASSERT_FALSE(waterTokens.empty());
    struct Case {
        const char* name;
        Key key;
        bool needsFeed;
    };
    // A key needs the feed if it is sky, or if it has at least one token and each of them is known
    // for its own kind. One unknown token beside a valid one is enough for false, and so is a
    // water token on a land key. The kind counts too: a brush with a valid land token needs no
    // feed.
    const Case cases[] = {
        {"sky", {MaskKind::sky, {}}, true},
        {"land with known tokens", {MaskKind::land, {landTokens[0], landTokens[1]}}, true},
        {"water with its token", {MaskKind::water, {waterTokens[0]}}, true},
        {"land without tokens", {MaskKind::land, {}}, false},
        {"land with an unknown token too", {MaskKind::land, {landTokens[0], "no-such-class"}}, false},
        {"land with water's token", {MaskKind::land, {waterTokens[0]}}, false},
        {"subject", {MaskKind::subject, {}}, false},
        {"background", {MaskKind::background, {}}, false},
        {"person", {MaskKind::person, {}}, false},
        {"object", {MaskKind::object, {}}, false},
        {"a brush with land's token", {MaskKind::brush, {landTokens[0]}}, false},
    };
    for (const auto& test : cases)
        EXPECT_EQ(test.key.needsSceneFeed(), test.needsFeed) << test.name;
}

TEST(SegmentationKeys, OrientedRotation)
{
    struct Case {
        std::int64_t degrees;
        bool mirrored;
        int expected;
    };
    // The angle is first brought into 0 to 359, then mirroring exchanges 90 and 270. So -90
    // becomes 270, and mirrored it becomes 90. Other angles stay as they are when mirrored, as 180
    // and 45 show. The two extremes guard against overflow: INT64_MIN leaves a remainder of -8,
    // hence 352, and INT64_MAX leaves 7. Negating INT64_MIN before reducing it would overflow.
    const Case cases[] = {
        {0, false, 0},         {0, true, 0},          {90, false, 90},   {90, true, 270},
        {270, true, 90},       {180, true, 180},      {-90, false, 270}, {-90, true, 90},
        {450, false, 90},      {360, false, 0},       {-720, true, 0},   {45, true, 45},
        {INT64_MIN, false, 352}, {INT64_MAX, true, 7},
    };
    for (const auto& test : cases) {
        brisane::NegativeConversionRecipe recipe;
        recipe.rotationDegrees = test.degrees;
        recipe.mirrored = test.mirrored;
        EXPECT_EQ(orientedRotationDegrees(recipe), test.expected) << test.degrees << (test.mirrored ? " mirrored" : "");
    }
}

// The anchor and the mask version are the same for each call, so two results differ only through
// their regions until a test changes a copy.
MaskComponent people(std::vector<PersonRegion> regions)
{
    MaskComponent result(MaskKind::person);
    brisane::SemanticInstanceAnchor anchor;
    anchor.centroid = {0.4, 0.6};
    anchor.areaFraction = 0.1;
    result.semanticAnchors = {anchor};
    result.semanticMaskVersion = "people-v1";
    result.personRegions = std::move(regions);
    // The region model's version is set only when regions are given. A list holding just
    // entirePerson counts as given here, although it needs no region work later.
    if (!result.personRegions.empty())
        result.personModelVersion = std::string(brisane::PersonRegionSemantics::modelVersion);
    return result;
}

TEST(SegmentationKeys, CachedSemanticMasksBelongToTheirComponent)
{
    const auto withHair = people({PersonRegion::hair});
    const auto wholePerson = people({});
    const auto entirePerson = people({PersonRegion::entirePerson});
    // Builds the cache entry that would result from this component: its replay key is derived from
    // the component, and the rotation is the one recorded with the mask. Changing the component
    // afterwards leaves the key behind, which is how the stale cases arise.
    const auto entry = [](const MaskComponent& made, std::optional<int> rotation) {
        return Entry{brisane::SemanticMaskReplayKey(made), rotation, {}, SemanticReplayStatus::resolved, {}};
    };
    // Only the horizontal position of the anchor moves, from 0.4 to 0.8, which has to be enough to
    // mean another person.
    auto otherPerson = withHair;
    otherPerson.semanticAnchors.front().centroid.x = 0.8;
    auto newerVersion = wholePerson;
    newerVersion.semanticMaskVersion = "people-v2";

    struct Case {
        const char* name;
        Entry entry;
        MaskComponent component;
        std::int64_t rotation;
        bool mirrored;
        bool current;
    };
    // An entry is current if its replay key matches and its rotation fits. With regions, the
    // recorded value must equal the oriented one: 90 mirrored is 270, so an entry recorded at 270
    // holds while mirrored and fails once un-mirrored. Without regions there must be no recorded
    // rotation at all, so even a 0 against a recipe at 0 is stale, while an entry with none
    // survives any turn.
    const Case cases[] = {
        {"regions at the recorded rotation", entry(withHair, 90), withHair, 90, false, true},
        {"regions after a quarter turn", entry(withHair, 90), withHair, 180, false, false},
        {"regions recorded mirrored, then un-mirrored", entry(withHair, 270), withHair, 90, false, false},
        {"regions recorded mirrored, still mirrored", entry(withHair, 270), withHair, 90, true, true},
        {"regions without a recorded rotation", entry(withHair, std::nullopt), withHair, 0, false, false},
        {"no regions, no rotation, any turn", entry(wholePerson, std::nullopt), wholePerson, 270, true, true},
        {"no regions but a recorded rotation", entry(wholePerson, 0), wholePerson, 0, false, false},
        {"another person chosen", entry(withHair, 0), otherPerson, 0, false, false},
        {"regions changed", entry(wholePerson, std::nullopt), withHair, 0, false, false},
        {"a new mask version", entry(wholePerson, std::nullopt), newerVersion, 0, false, false},
        // The whole person needs no regions: its key holds none and it records no rotation.
        {"the whole person, no rotation", entry(entirePerson, std::nullopt), entirePerson, 90, false, true},
        {"the whole person replays like no regions", entry(wholePerson, std::nullopt), entirePerson, 0, false, true},
    };
    for (const auto& test : cases) {
        brisane::NegativeConversionRecipe recipe;
        recipe.rotationDegrees = test.rotation;
        recipe.mirrored = test.mirrored;
        EXPECT_EQ(semanticEntryIsCurrent(test.entry, test.component, recipe), test.current) << test.name;
    }
    EXPECT_TRUE(hasPersonRegions(withHair));
    EXPECT_FALSE(hasPersonRegions(entirePerson));
    // The entire person overrides a region listed beside it, so hair together with it still means
    // no regions.
    EXPECT_FALSE(hasPersonRegions(people({PersonRegion::hair, PersonRegion::entirePerson})));
}

TEST(SegmentationKeys, RequestsCompareKeysAsSetsAndWorkInOrder)
{
    // Dereferences the parsed result unchecked, so the texts passed in must be well-formed ids.
    const auto id = [](const char* text) { return *brisane::Uuid::fromString(text); };
    const brisane::SemanticMaskReplayKey replay(people({}));
    // The ids start out of order and mix leading digits and letters. Sorted, they begin 09, 0A,
    // A0, B0, the same order as their texts.
    std::vector<Work> work = {{id("B0000000-0000-4000-8000-000000000000"), replay},
                              {id("0A000000-0000-4000-8000-000000000000"), replay},
                              {id("A0000000-0000-4000-8000-000000000000"), replay},
                              {id("09000000-0000-4000-8000-000000000000"), replay}};
    sortSemanticWork(work);
    std::vector<std::string> texts;
    for (const auto& item : work)
        texts.push_back(item.componentID.toString());
    EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end())) << texts[0] << " " << texts[1];
    EXPECT_EQ(texts.front(), "09000000-0000-4000-8000-000000000000");

    // Uses the sorted work, whose first two items have different ids. The swap further down
    // depends on that to make a different request.
    const Request request{{{MaskKind::sky, {}}, {MaskKind::subject, {}}}, work, 90};
    Request sameKeysOtherOrder{{{MaskKind::subject, {}}, {MaskKind::sky, {}}}, work, 90};
    EXPECT_EQ(request, sameKeysOtherOrder);
    // Equal requests must hash equally, or a hashed container could miss one that is already
    // there. The hash therefore cannot depend on the order in which the keys were inserted.
    EXPECT_EQ(std::hash<Request>{}(request), std::hash<Request>{}(sameKeysOtherOrder));

    Request otherRotation = request;
    otherRotation.personRegionRotationDegrees = 270;
    Request workReordered = request;
    // Unlike the keys, the semantic work is compared as a sequence, so the same items in another
    // order make another request. Sorting the work first is what lets two requests with the same
    // work compare equal.
    std::swap(workReordered.semantic[0], workReordered.semantic[1]);
    Request fewerKeys = request;
    fewerKeys.keys.erase({MaskKind::sky, {}});
    for (const auto* different : {&otherRotation, &workReordered, &fewerKeys})
        EXPECT_NE(request, *different);
}

}  // namespace
}  // namespace quessel
