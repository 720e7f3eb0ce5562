/*
 * Exercises mask components on their own: the values a new one starts with, the upgrade of its
 * range fields to the second semantics version, the tidying of person regions, and equality with
 * hashing. The replay key tests then build keys from pairs of components and compare them, showing
 * which differences a key ignores and which it keeps. Each test builds its own components, so no
 * state passes between tests. The range semantics version strings come from the shared support
 * header.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/PersonRegionSemantics.h"
#include "Brisane/model/SemanticMaskReplayKey.h"
#include "MaskJsonTestSupport.h"

using namespace brisane;
using namespace quessel::test;

namespace {


// Sets only the three colour values; the sample keeps whatever identifier its constructor gave it.
MaskColorSample sample(double l, double a, double b)
{
    MaskColorSample sample;
    sample.lightness = l;
    sample.a = a;
    sample.b = b;
    return sample;
}

}  // namespace

TEST(MaskComponent, NewComponentOfAKind)
{
    const MaskComponent component(MaskKind::brush);
    EXPECT_EQ(component.kind, MaskKind::brush);
    EXPECT_FALSE(component.id.isNil());
    // Two components of the same kind must differ in identifier, so it cannot be a constant or
    // derived from the kind.
    EXPECT_NE(component.id, MaskComponent(MaskKind::brush).id);
    EXPECT_EQ(component.mode, MaskCombineMode::add);
    EXPECT_EQ(component.startX, 0.5);
    EXPECT_EQ(component.startY, 0.2);
    EXPECT_EQ(component.endY, 0.8);
    EXPECT_EQ(component.radiusX, 0.25);
    EXPECT_EQ(component.feather, 0.5);
    EXPECT_EQ(component.rangeUpper, 1.0);
    EXPECT_EQ(component.colorTolerance, 0);
    // The version is absent rather than empty. Migration accepts this state just as it accepts an
    // explicit first version.
    EXPECT_FALSE(component.rangeSemanticsVersion);
    EXPECT_FALSE(component.colorRangeContributions);
    EXPECT_FALSE(component.unreadableColorRangeContributions);
    EXPECT_TRUE(component.unknownMembers.empty());
    EXPECT_EQ(MaskComponent().kind, MaskKind::linearGradient);
}

TEST(MaskComponent, MigratingALuminanceRange)
{
    MaskComponent component(MaskKind::luminanceRange);
    component.rangeLower = 0.3;
    component.rangeUpper = 0.7;
    component.rangeLowFeather = 0.1;
    // A colour field on a luminance component, set so the test can show that migration clears the
    // expansion belonging to the other kind.
    component.colorRangeExpansion = 4.0;
    ASSERT_TRUE(component.migrateRangeSemanticsToV2());
    EXPECT_EQ(component.rangeSemanticsVersion, rangeSemanticsV2);
    ASSERT_TRUE(component.luminanceRangeContributions);
    ASSERT_EQ(component.luminanceRangeContributions->size(), 1u);
    // The single range 0.3 to 0.7 becomes one contribution with those same bounds.
    const auto& contribution = component.luminanceRangeContributions->front();
    EXPECT_EQ(contribution.baseLower, 0.3);
    EXPECT_EQ(contribution.baseUpper, 0.7);
    EXPECT_FALSE(contribution.sourceGeometry);
    EXPECT_FALSE(contribution.id.isNil());
    EXPECT_FALSE(component.colorRangeContributions);
    EXPECT_FALSE(component.colorRangeExpansion);
    EXPECT_EQ(component.luminanceRangeLowExpansion, 0.0);
    EXPECT_EQ(component.luminanceRangeHighExpansion, 0.0);
    // The first-version fields and feathers stay.
    EXPECT_EQ(component.rangeLower, 0.3);
    EXPECT_EQ(component.rangeLowFeather, 0.1);

    // The first call set the version to the second one, so a repeat reports false and adds no
    // further contribution.
    EXPECT_FALSE(component.migrateRangeSemanticsToV2()) << "already in the second version";
}

TEST(MaskComponent, MigratingAColorRange)
{
    MaskComponent component(MaskKind::colorRange);
    component.rangeSemanticsVersion = rangeSemanticsV1;
    component.colorSamples = {sample(50, 1, 2), sample(60, 3, 4)};
    // NaN compares false with every number, so an ordinary range check can let it through.
    // Migration has to turn it into radius 0.
    component.colorTolerance = std::numeric_limits<double>::quiet_NaN();
    ASSERT_TRUE(component.migrateRangeSemanticsToV2());
    ASSERT_TRUE(component.colorRangeContributions);
    ASSERT_EQ(component.colorRangeContributions->size(), 1u);
    EXPECT_EQ(component.colorRangeContributions->front().baseRadius, 0) << "NaN tolerance";
    // Both samples land in one contribution, in their original order, instead of one contribution
    // each.
    EXPECT_EQ(component.colorRangeContributions->front().representatives, component.colorSamples);
    EXPECT_EQ(component.colorRangeExpansion, 0.0);
    EXPECT_FALSE(component.luminanceRangeContributions);
    EXPECT_FALSE(component.luminanceRangeLowExpansion);
    EXPECT_FALSE(component.luminanceRangeHighExpansion);
    EXPECT_EQ(component.rangeSemanticsVersion, rangeSemanticsV2);

    // Without samples the list is present but empty: a tolerance of 18 creates no contribution by
    // itself. The present list still marks the component as migrated.
    MaskComponent empty(MaskKind::colorRange);
    empty.colorTolerance = 18;
    ASSERT_TRUE(empty.migrateRangeSemanticsToV2());
    ASSERT_TRUE(empty.colorRangeContributions);
    EXPECT_TRUE(empty.colorRangeContributions->empty());
}

TEST(MaskComponent, MigrationLeavesOtherComponentsAlone)
{
    // Covers both reasons to refuse: a kind without range semantics, even when it carries a first
    // version string, and a range kind whose version is later or unknown.
    struct Row {
        std::string name;
        MaskKind kind;
        std::optional<std::string> version;
    };
    const std::vector<Row> rows = {
        {"brush", MaskKind::brush, std::nullopt},
        {"linear gradient", MaskKind::linearGradient, rangeSemanticsV1},
        {"third version", MaskKind::luminanceRange, rangeSemanticsV3},
        {"unknown version", MaskKind::colorRange, "range-mask-from-the-future-v9"},
    };
    for (const Row& row : rows) {
        MaskComponent component(row.kind);
        component.rangeSemanticsVersion = row.version;
        // The snapshot shows that a refused migration changes nothing, which the false result
        // alone would not prove.
        const MaskComponent before = component;
        EXPECT_FALSE(component.migrateRangeSemanticsToV2()) << row.name;
        EXPECT_EQ(component, before) << row.name;
    }
}

TEST(MaskComponent, CanonicalizingPersonRegions)
{
    MaskComponent component(MaskKind::person);
    // Out of order and with a duplicate: clothes, hair, hair must come out as hair, clothes. The
    // model version stays because regions remain.
    component.personRegions = {PersonRegion::clothes, PersonRegion::hair, PersonRegion::hair};
    component.personModelVersion = std::string(PersonRegionSemantics::modelVersion);
    component.canonicalizePersonRegions();
    EXPECT_EQ(component.personRegions, (std::vector{PersonRegion::hair, PersonRegion::clothes}));
    EXPECT_TRUE(component.personModelVersion);

    // The entire person absorbs any region listed beside it, so the list ends up empty and the
    // model version is dropped with it.
    component.personRegions = {PersonRegion::hair, PersonRegion::entirePerson, PersonRegion::lips};
    component.canonicalizePersonRegions();
    EXPECT_TRUE(component.personRegions.empty());
    EXPECT_FALSE(component.personModelVersion);
}

TEST(MaskComponent, EqualityAndHashCoverIdentifiersAndCarriedValues)
{
    const MaskComponent component(MaskKind::radialGradient);
    MaskComponent copy = component;
    EXPECT_EQ(copy, component);
    EXPECT_EQ(std::hash<MaskComponent>{}(copy), std::hash<MaskComponent>{}(component));

    // Copying keeps the identifier, which is why the copy above is equal. Changing only the
    // identifier is enough to break equality.
    MaskComponent otherID = component;
    otherID.id = Uuid::random();
    EXPECT_NE(otherID, component);

    MaskComponent withUnknown = component;
    withUnknown.unknownMembers["future"] = RecipeUnknownValue{};
    EXPECT_NE(withUnknown, component);

    MaskComponent withRaw = component;
    withRaw.unreadableLuminanceRangeContributions = RecipeUnknownValue{};
    EXPECT_NE(withRaw, component);

    MaskComponent negativeZero = component;
    // -0.0 equals 0.0 but has different bits. A hash over the raw bits would give equal components
    // different hashes, which breaks lookup in unordered containers.
    negativeZero.radialAngleDegrees = -0.0;
    EXPECT_EQ(negativeZero, component);
    EXPECT_EQ(std::hash<MaskComponent>{}(negativeZero), std::hash<MaskComponent>{}(component));
}

TEST(SemanticMaskReplayKey, IgnoresRegionOrderAndUnneededModelVersions)
{
    MaskComponent a(MaskKind::person);
    a.personRegions = {PersonRegion::hair, PersonRegion::clothes};
    a.personModelVersion = std::string(PersonRegionSemantics::modelVersion);
    MaskComponent b = a;
    // A new identifier, another order and a repeated region all leave the key unchanged, and the
    // hash has to agree with that equality.
    b.id = Uuid::random();
    b.personRegions = {PersonRegion::clothes, PersonRegion::hair, PersonRegion::clothes};
    EXPECT_EQ(SemanticMaskReplayKey(a), SemanticMaskReplayKey(b));
    EXPECT_EQ(std::hash<SemanticMaskReplayKey>{}(SemanticMaskReplayKey(a)),
              std::hash<SemanticMaskReplayKey>{}(SemanticMaskReplayKey(b)));

    MaskComponent whole = a;
    // The key applies the same reduction as canonicalizing: the entire person clears both the
    // region list and the model version, while the kind stays.
    whole.personRegions = {PersonRegion::entirePerson, PersonRegion::hair};
    const SemanticMaskReplayKey wholeKey(whole);
    EXPECT_TRUE(wholeKey.personRegions.empty());
    EXPECT_FALSE(wholeKey.personModelVersion);
    EXPECT_EQ(wholeKey.kind, MaskKind::person);
}

TEST(SemanticMaskReplayKey, AnchorsCountToTheLastDigit)
{
    MaskComponent a(MaskKind::person);
    SemanticInstanceAnchor anchor;
    anchor.bounds = {0.1, 0.2, 0.3, 0.4};
    anchor.centroid = {0.25, 0.4};
    anchor.areaFraction = 0.123456789;
    a.semanticAnchors = {anchor};
    a.semanticMaskVersion = "vision-person-instance-rev1-encoded-anchor-v1";
    MaskComponent b = a;
    // The areas differ by only 0.000000001, so the key must compare them without rounding or
    // tolerance.
    b.semanticAnchors[0].areaFraction = 0.123456788;
    EXPECT_NE(SemanticMaskReplayKey(a), SemanticMaskReplayKey(b));
    MaskComponent c = a;
    // Dropping the mask version while the anchors stay equal must also yield a different key.
    c.semanticMaskVersion.reset();
    EXPECT_NE(SemanticMaskReplayKey(a), SemanticMaskReplayKey(c));
}
