/*
 * Checks mask layers and compounds, both in memory and through JSON. One helper builds a layer
 * that holds every kind of nested identifier, and two others collect those identifiers or blank
 * them, so that duplication can be tested for fresh identifiers and for unchanged content
 * separately. The JSON tests read text through the strict reader, then compare the fields, the
 * written keys or the exact compact text. Together they fix the rules for missing, null,
 * inconsistent, unknown and malformed values.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Brisane/model/MaskCompound.h"
#include "Brisane/model/MaskLayer.h"
#include "MaskJsonTestSupport.h"

using namespace brisane;
using namespace quessel::test;

namespace {


// Only the lightness varies, which is enough to tell the samples in a list apart.
MaskColorSample sample(double lightness)
{
    MaskColorSample sample;
    sample.lightness = lightness;
    return sample;
}

// A layer with something under every kind of identifier a duplicate must renew.
MaskLayer layerWithEveryIdentifier()
{
    MaskLayer layer("Sky");
    layer.inverted = true;
    // Exposure and the shadow hue give the reset test something to clear, while the flattened
    // pair, the unknown member and the inversion must survive it.
    layer.exposure = 0.5;
    layer.gradeShadowsHue = 200;
    layer.qsFlattenedMaskKey = "flat-1";
    layer.qsFlattenedComponentCount = 2;
    layer.unknownMembers["future"] = RecipeUnknownValue::integer(7);

    MaskComponent brush(MaskKind::brush);
    brush.brushStrokes = {MaskBrushStroke{}, MaskBrushStroke{}};
    brush.unknownMembers["componentFuture"] = RecipeUnknownValue::boolean(true);
    MaskComponent color(MaskKind::colorRange);
    color.colorSamples = {sample(10), sample(20)};
    color.colorTolerance = 12;
    // Migration has to come after the samples and tolerance are set, because it builds the first
    // contribution from them. It also creates the list that the next lines append to.
    color.migrateRangeSemanticsToV2();
    MaskColorRangeContribution second;
    second.representatives = {sample(30), sample(40)};
    color.colorRangeContributions->push_back(second);
    MaskComponent luminance(MaskKind::luminanceRange);
    // A luminance range needs no samples: migrating the default range already gives one
    // contribution.
    luminance.migrateRangeSemanticsToV2();
    // The order matters to the duplication test, which expects the brush at index 0 and the sky
    // component, with no contribution lists, at index 3.
    layer.components = {brush, color, luminance, MaskComponent(MaskKind::sky)};
    return layer;
}

// Every identifier of a layer, in a fixed order.
std::vector<Uuid> identifiersOf(const MaskLayer& layer)
{
    std::vector<Uuid> ids = {layer.id};
    for (const MaskComponent& component : layer.components) {
        ids.push_back(component.id);
        for (const auto& stroke : component.brushStrokes)
            ids.push_back(stroke.id);
        for (const auto& sample : component.colorSamples)
            ids.push_back(sample.id);
        // An absent list is read as an empty one, so a component that was never migrated adds no
        // identifiers here.
        const auto colorContributions =
            component.colorRangeContributions.value_or(std::vector<MaskColorRangeContribution>{});
        for (const auto& contribution : colorContributions) {
            ids.push_back(contribution.id);
            for (const auto& representative : contribution.representatives)
                ids.push_back(representative.id);
        }
        for (const auto& contribution :
             component.luminanceRangeContributions.value_or(std::vector<MaskLuminanceRangeContribution>{}))
            ids.push_back(contribution.id);
    }
    return ids;
}

// The layer with every identifier replaced by the nil identifier, for comparing the rest.
MaskLayer withoutIdentifiers(MaskLayer layer)
{
    // The layer is taken by value, so blanking the identifiers leaves the caller's layer
    // untouched.
    layer.id = Uuid();
    for (MaskComponent& component : layer.components) {
        component.id = Uuid();
        for (auto& stroke : component.brushStrokes)
            stroke.id = Uuid();
        for (auto& sample : component.colorSamples)
            sample.id = Uuid();
        // Only lists that exist are visited and none is created, so a later comparison can still
        // tell an absent list from an empty one.
        if (component.colorRangeContributions)
            for (auto& contribution : *component.colorRangeContributions) {
                contribution.id = Uuid();
                for (auto& representative : contribution.representatives)
                    representative.id = Uuid();
            }
        if (component.luminanceRangeContributions)
            for (auto& contribution : *component.luminanceRangeContributions)
                contribution.id = Uuid();
    }
    return layer;
}

}  // namespace

TEST(MaskLayer, NewLayer)
{
    const MaskLayer layer("Sky");
    EXPECT_EQ(layer.name, "Sky");
    EXPECT_FALSE(layer.id.isNil());
    EXPECT_TRUE(layer.components.empty());
    EXPECT_FALSE(layer.inverted);
    EXPECT_TRUE(layer.enabled);
    EXPECT_FALSE(layer.qsFlattenedMaskKey);
    EXPECT_EQ(layer.qsFlattenedComponentCount, 0);
    // Neutral is not zero for every adjustment: the white point and midpoint rest at 1 and grade
    // blending at 50.
    EXPECT_EQ(layer.whitePoint, 1);
    EXPECT_EQ(layer.midpoint, 1);
    EXPECT_EQ(layer.gradeBlending, 50);
    EXPECT_EQ(layer.toneCurve, ToneCurveSettings());
    EXPECT_FALSE(layer.hasAdjustments());
    EXPECT_FALSE(layer.hasNonIdentityAdjustmentValues());
    EXPECT_EQ(MaskLayer().name, "Mask");
}

TEST(MaskLayer, AdjustmentRules)
{
    struct Row {
        std::string name;
        // A plain function pointer is enough because none of the lambdas in the table captures
        // anything.
        void (*change)(MaskLayer&);
        // The two answers differ for some changes. A hue, blending or balance without a grade
        // amount, or a tone curve with an extra point on the diagonal, is not an adjustment but
        // still departs from the default values.
        bool hasAdjustments, hasNonIdentityValues;
    };
    const std::vector<Row> rows = {
        {"exposure", [](MaskLayer& l) { l.exposure = 0.25; }, true, true},
        {"white point", [](MaskLayer& l) { l.whitePoint = 0.9; }, true, true},
        {"midpoint", [](MaskLayer& l) { l.midpoint = 1.1; }, true, true},
        {"dehaze", [](MaskLayer& l) { l.dehaze = -10; }, true, true},
        {"negative zero exposure", [](MaskLayer& l) { l.exposure = -0.0; }, false, false},
        {"a grade amount", [](MaskLayer& l) { l.gradeGlobalAmount = 10; }, true, true},
        {"a grade hue alone", [](MaskLayer& l) { l.gradeShadowsHue = 30; }, false, true},
        {"grade blending alone", [](MaskLayer& l) { l.gradeBlending = 70; }, false, true},
        {"grade balance alone", [](MaskLayer& l) { l.gradeBalance = -20; }, false, true},
        {"a tone curve amount", [](MaskLayer& l) { l.toneCurve.parametricDarks = 10; }, true, true},
        {"a tone curve on the diagonal",
         [](MaskLayer& l) { l.toneCurve.masterPoints = {{0, 0}, {0.5, 0.5}, {1, 1}}; }, false, true},
        {"components and switches only",
         [](MaskLayer& l) {
             // Components, inversion and the enabled switch say where and whether the layer
             // applies, so neither question counts them.
             l.components = {MaskComponent(MaskKind::sky)};
             l.inverted = true;
             l.enabled = false;
         },
         false, false},
    };
    for (const Row& row : rows) {
        // A fresh layer for each row keeps one change from leaking into the next.
        MaskLayer layer;
        row.change(layer);
        EXPECT_EQ(layer.hasAdjustments(), row.hasAdjustments) << row.name;
        EXPECT_EQ(layer.hasNonIdentityAdjustmentValues(), row.hasNonIdentityValues) << row.name;
    }
}

TEST(MaskLayer, ResetAdjustmentsKeepsTheSelection)
{
    MaskLayer layer = layerWithEveryIdentifier();
    // Set to the opposite of the default, so the check after the reset shows that the switch was
    // kept and not merely restored.
    layer.enabled = false;
    layer.gradeBlending = 80;
    layer.toneCurve.masterPoints = {{0, 0}, {0.5, 0.6}, {1, 1}};
    layer.clarity = 20;
    const MaskLayer before = layer;
    layer.resetAdjustments();
    EXPECT_EQ(layer.id, before.id);
    EXPECT_EQ(layer.name, before.name);
    EXPECT_EQ(layer.components, before.components);
    EXPECT_TRUE(layer.inverted);
    EXPECT_FALSE(layer.enabled);
    EXPECT_EQ(layer.qsFlattenedMaskKey, before.qsFlattenedMaskKey);
    EXPECT_EQ(layer.qsFlattenedComponentCount, 2);
    EXPECT_EQ(layer.unknownMembers, before.unknownMembers);
    // Blending goes back to its neutral 50, not to 0. A reset that zeroed every number would fail
    // here.
    EXPECT_EQ(layer.gradeBlending, 50);
    EXPECT_EQ(layer.exposure, 0);
    EXPECT_EQ(layer.clarity, 0);
    EXPECT_EQ(layer.gradeShadowsHue, 0);
    EXPECT_EQ(layer.toneCurve, ToneCurveSettings());
    EXPECT_FALSE(layer.hasNonIdentityAdjustmentValues());
}

TEST(MaskLayer, DuplicatingRenewsEveryIdentifier)
{
    const MaskLayer source = layerWithEveryIdentifier();
    // The total is 16. Asserting it first makes sure the helper layer really holds each kind of
    // identifier; otherwise the uniqueness checks below could pass with nothing to examine.
    const std::vector<Uuid> sourceIDs = identifiersOf(source);
    // layer, components, strokes, samples, colour contributions and representatives, luminance
    ASSERT_EQ(sourceIDs.size(), 1u + 4u + 2u + 2u + (2u + 4u) + 1u);

    const MaskLayer copy = source.duplicated(true);
    // A second duplicate of the same source shows that new identifiers are not computed from the
    // old ones, since that would give both copies the same set.
    const MaskLayer second = source.duplicated(true);
    std::set<Uuid> seen(sourceIDs.begin(), sourceIDs.end());
    for (const MaskLayer* duplicate : {&copy, &second}) {
        const std::vector<Uuid> ids = identifiersOf(*duplicate);
        ASSERT_EQ(ids.size(), sourceIDs.size());
        // The set starts with the source's identifiers and grows with each one visited. Insertion
        // therefore fails for an identifier taken from the source, shared between the two
        // duplicates, or used twice inside one of them, such as by a sample and a representative.
        for (const Uuid& id : ids)
            EXPECT_TRUE(seen.insert(id).second) << "identifier reused: " << id.toString();
    }

    // The argument asks for the inversion to be flipped: the source is inverted, so true gives a
    // layer that is not, while false keeps it inverted.
    EXPECT_FALSE(copy.inverted) << "inversion toggled";
    EXPECT_TRUE(source.duplicated(false).inverted);
    // The inversion is the one intended difference besides the identifiers. Setting it back lets a
    // single comparison cover all the remaining fields.
    MaskLayer sameInversion = withoutIdentifiers(copy);
    sameInversion.inverted = source.inverted;
    EXPECT_EQ(sameInversion, withoutIdentifiers(source)) << "everything but the identifiers is kept";
    EXPECT_EQ(copy.name, "Sky");
    EXPECT_EQ(copy.qsFlattenedMaskKey, "flat-1");
    EXPECT_EQ(copy.components[0].unknownMembers, source.components[0].unknownMembers);
    EXPECT_FALSE(copy.components[3].colorRangeContributions) << "absent lists stay absent";
}

TEST(MaskLayer, EqualityAndHash)
{
    const MaskLayer layer = layerWithEveryIdentifier();
    MaskLayer copy = layer;
    EXPECT_EQ(copy, layer);
    EXPECT_EQ(std::hash<MaskLayer>{}(copy), std::hash<MaskLayer>{}(layer));
    copy.exposure = 0.5;  // unchanged value
    // The tint was 0, and negative zero equals it, so the hash must not change even though the
    // bits do.
    copy.tint = -0.0;
    EXPECT_EQ(std::hash<MaskLayer>{}(copy), std::hash<MaskLayer>{}(layer));
    copy.unknownMembers.clear();
    EXPECT_NE(copy, layer);
    // The flattened component count takes part in equality, so 3 instead of 2 makes the layers
    // differ.
    MaskLayer otherCount = layer;
    otherCount.qsFlattenedComponentCount = 3;
    EXPECT_NE(otherCount, layer);
}

TEST(MaskLayerJson, EmptyObjectIsANewLayer)
{
    const auto layer = readRecord<MaskLayer>("{}");
    EXPECT_FALSE(layer.id.isNil());
    MaskLayer expected;
    // A missing identifier is replaced by a newly made one, which cannot be predicted. Copying it
    // over lets every other field be compared with a new layer.
    expected.id = layer.id;
    EXPECT_EQ(layer, expected);
    EXPECT_EQ(layer.name, "Mask");
    EXPECT_EQ(layer.gradeBlending, 50);
    EXPECT_FALSE(layer.hasAdjustments());
    EXPECT_FALSE(layer.hasNonIdentityAdjustmentValues());

    const JsonValue written = layer.toJson();
    // Defaults are written out in full, so adding or removing a written member changes this count
    // and the 38 expected further down.
    EXPECT_EQ(keysOf(written).size(), 36u) << "every key but the absent flattened key";
    // An absent key is left out entirely rather than written as null, while its count is still
    // written as 0.
    EXPECT_EQ(written.find("qsFlattenedMaskKey"), nullptr);
    EXPECT_EQ(*written.find("qsFlattenedComponentCount"), JsonValue(0));
}

TEST(MaskLayerJson, NullsReadAsDefaults)
{
    // For these members null means the same as a missing key, so blending reads as 50 and not as
    // 0.
    const auto layer =
        readRecord<MaskLayer>(R"({"enabled":null,"inverted":null,"name":null,"gradeBlending":null,"toneCurve":null})");
    EXPECT_TRUE(layer.enabled);
    EXPECT_FALSE(layer.inverted);
    EXPECT_EQ(layer.name, "Mask");
    EXPECT_EQ(layer.gradeBlending, 50);
    EXPECT_EQ(layer.toneCurve, ToneCurveSettings());
}

TEST(MaskLayerJson, FlattenedPairIsRepairedOnReading)
{
    struct Row {
        std::string name, json;
        std::optional<std::string> key;
        std::int64_t count;
    };
    // The key and the count are valid only together: the key needs a count above zero, and the
    // count needs a key. If either half fails, both are reset. A whole number written as 2.0 is
    // accepted as 2.
    const std::vector<Row> rows = {
        {"key with count 0", R"({"qsFlattenedMaskKey":"k","qsFlattenedComponentCount":0})", std::nullopt, 0},
        {"key with a negative count", R"({"qsFlattenedMaskKey":"k","qsFlattenedComponentCount":-2})", std::nullopt, 0},
        {"key without count", R"({"qsFlattenedMaskKey":"k"})", std::nullopt, 0},
        {"count without key", R"({"qsFlattenedComponentCount":3})", std::nullopt, 0},
        {"key with count 2", R"({"qsFlattenedMaskKey":"k","qsFlattenedComponentCount":2})", "k", 2},
        {"count written as 2.0", R"({"qsFlattenedMaskKey":"k","qsFlattenedComponentCount":2.0})", "k", 2},
    };
    for (const Row& row : rows) {
        const auto layer = readRecord<MaskLayer>(row.json);
        EXPECT_EQ(layer.qsFlattenedMaskKey, row.key) << row.name;
        EXPECT_EQ(layer.qsFlattenedComponentCount, row.count) << row.name;
        // The repaired pair must be stable: writing it and reading it back gives the same layer,
        // identifier included.
        const auto again = readRecord<MaskLayer>(compactText(layer.toJson()));
        EXPECT_EQ(again, layer) << row.name << " survives a read and write cycle";
    }
}

TEST(MaskLayerJson, WrongValuesFailTheLayer)
{
    struct Row {
        std::string name, json;
    };
    // Null falls back to a default, but a value of the wrong type does not. An error deep inside a
    // component or tone curve fails the whole layer instead of dropping that part. The fractional
    // count 1.5 throws, unlike the 2.0 accepted above.
    const std::vector<Row> rows = {
        {"exposure as text", R"({"exposure":"0.5"})"},
        {"enabled as a number", R"({"enabled":1})"},
        {"fractional count", R"({"qsFlattenedMaskKey":"k","qsFlattenedComponentCount":1.5})"},
        {"name as a number", R"({"name":3})"},
        {"malformed component", R"({"components":[{"kind":"lasso"}]})"},
        {"components not an array", R"({"components":{}})"},
        {"malformed tone curve", R"({"toneCurve":{"masterPoints":[{"x":0}]}})"},
        {"malformed identifier", R"({"id":"G-1"})"},
    };
    for (const Row& row : rows)
        EXPECT_THROW(readRecord<MaskLayer>(row.json), JsonError) << row.name;
}

TEST(MaskLayerJson, UnknownMembersAndFullRoundTrip)
{
    const auto layer = readRecord<MaskLayer>(R"({"futureAmount":12.5,"name":"Sky","zzz":[1,"two"]})");
    // The name is a known member, so only the other two are carried as unknown.
    ASSERT_EQ(layer.unknownMembers.size(), 2u);
    EXPECT_EQ(layer.unknownMembers.at("futureAmount"), RecipeUnknownValue::number(12.5));
    const JsonValue written = layer.toJson();
    EXPECT_EQ(*written.find("futureAmount"), JsonValue(12.5));
    // The 36 keys of a default layer plus the two unknown ones; the flattened key is still absent.
    EXPECT_EQ(keysOf(written).size(), 38u);

    // A layer with nested lists, curves and unknown members has to survive reading with its
    // identifiers intact. Writing it again must then give the same text, so key order and number
    // format have to be stable as well.
    MaskLayer full = layerWithEveryIdentifier();
    full.toneCurve.parametricLights = 15;
    full.toneCurve.luminancePoints = {{0, 0}, {0.4, 0.5}, {1, 1}};
    full.gradeHighlightsAmount = 40;
    const std::string text = compactText(full.toJson());
    const auto read = readRecord<MaskLayer>(text);
    EXPECT_EQ(read, full);
    EXPECT_EQ(compactText(read.toJson()), text);
}

TEST(MaskCompoundJson, ReadingAndWriting)
{
    const auto empty = readRecord<MaskCompound>("{}");
    EXPECT_FALSE(empty.id.isNil());
    EXPECT_EQ(empty.formatVersion, 1);
    EXPECT_TRUE(empty.usesSupportedFormat());
    EXPECT_EQ(empty.name, "Mask Group");
    EXPECT_TRUE(empty.memberLayerIDs.empty());
    EXPECT_FALSE(empty.enabledMemberLayerIDsBeforeHide);
    // The list saved before hiding is optional and gets no key when absent, whereas an empty
    // member list is still written.
    EXPECT_EQ(keysOf(empty.toJson()), (std::set<std::string>{"id", "formatVersion", "name", "memberLayerIDs"}));

    // Written without spaces and with its keys in byte order, because it is compared directly with
    // the compact output below.
    const std::string newer = R"({"enabledMemberLayerIDsBeforeHide":[")" + otherID +
                              R"("],"formatVersion":2,"id":")" + someID + R"(","memberLayerIDs":[")" + someID +
                              R"(",")" + otherID + R"("],"name":"People"})";
    const auto compound = readRecord<MaskCompound>(newer);
    EXPECT_EQ(compound.formatVersion, 2);
    // A newer format is reported as unsupported but still read, and it is written back with its
    // version 2 unchanged.
    EXPECT_FALSE(compound.usesSupportedFormat());
    ASSERT_EQ(compound.memberLayerIDs.size(), 2u);
    EXPECT_EQ(compactText(compound.toJson()), newer);

    // Unlike a layer, a compound drops keys it does not know. A null version reads as 1.
    const auto withExtra = readRecord<MaskCompound>(R"({"formatVersion":null,"extra":true,"name":"G"})");
    EXPECT_EQ(withExtra.formatVersion, 1);
    EXPECT_EQ(withExtra.toJson().find("extra"), nullptr) << "a compound carries no unknown members";

    // The version is neither parsed from text nor rounded, and one malformed identifier in the
    // list fails the whole compound.
    for (const std::string bad : {R"({"formatVersion":"1"})", R"({"formatVersion":1.5})", R"({"name":false})",
                                  R"({"memberLayerIDs":["nope"]})", R"({"enabledMemberLayerIDsBeforeHide":{}})"})
        EXPECT_THROW(readRecord<MaskCompound>(bad), JsonError) << bad;
}

TEST(MaskCompound, EqualityAndHash)
{
    const MaskCompound compound{Uuid::random(), 1, "G", {Uuid::random()}, std::nullopt};
    MaskCompound hidden = compound;
    // An empty list means something other than an absent one, so both equality and the hash have
    // to tell them apart.
    hidden.enabledMemberLayerIDsBeforeHide = std::vector<Uuid>{};
    EXPECT_NE(hidden, compound);
    EXPECT_NE(std::hash<MaskCompound>{}(hidden), std::hash<MaskCompound>{}(compound));
    EXPECT_EQ(std::hash<MaskCompound>{}(MaskCompound(compound)), std::hash<MaskCompound>{}(compound));
}
