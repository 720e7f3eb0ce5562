/*
 * Checks how a mask component is read from JSON and written back: defaults, rejected values,
 * normalised person regions, and members this code does not know. Much of it turns on the stored
 * range semantics version, which decides whether the colour and luminance contributions become
 * typed lists, are kept as raw values or are ignored. Most tests read a text into a component,
 * inspect its fields, then write it out and compare the JSON, so a loss in either direction shows
 * up.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/PersonRegionSemantics.h"
#include "MaskJsonTestSupport.h"

using namespace brisane;
using namespace quessel::test;

namespace {


// Holds just the members that a typed contribution without source geometry writes back. An extra
// or missing member here would break the comparison of stored and written JSON.
std::string luminanceContributionText()
{
    return R"({"baseLower":0.2,"baseUpper":0.4,"id":")" + someID + R"("})";
}

// The empty representatives list has to be present, since it is written back even when empty and
// the result is compared with this text.
std::string colorContributionText()
{
    return R"({"baseRadius":12.0,"id":")" + otherID + R"(","representatives":[]})";
}

// Throws on a missing key, so a test fails with the key's name instead of dereferencing null. The
// result points into the object passed in, which must outlive it.
const JsonValue& memberOf(const JsonValue& object, const std::string& key)
{
    const JsonValue* value = object.find(key);
    if (!value)
        throw std::runtime_error("no member " + key);
    return *value;
}

}  // namespace

TEST(MaskComponentJson, EmptyObjectIsTheDefaultLinearGradient)
{
    const auto component = readRecord<MaskComponent>("{}");
    EXPECT_FALSE(component.id.isNil());
    EXPECT_EQ(component.kind, MaskKind::linearGradient);
    EXPECT_EQ(component.mode, MaskCombineMode::add);
    EXPECT_EQ(component.startX, 0.5);
    EXPECT_EQ(component.startY, 0.2);
    EXPECT_EQ(component.endX, 0.5);
    EXPECT_EQ(component.endY, 0.8);
    MaskComponent expected;
    // An absent id is filled with a non-nil one rather than a fixed default, so it is copied
    // across to let the comparison rest on the other fields.
    expected.id = component.id;
    EXPECT_EQ(component, expected) << "every other field at its default";

    // Optional members that are unset, such as rangeSemanticsVersion and objectGuidance, are not
    // written and so do not belong in this set.
    const std::set<std::string> alwaysWritten = {
        "id", "kind", "mode", "inverted", "startX", "startY", "endX", "endY", "centerX", "centerY",
        "radiusX", "radiusY", "feather", "radialAngleDegrees", "edgeFeather", "brushStrokes", "rangeLower",
        "rangeUpper", "rangeLowFeather", "rangeHighFeather", "colorSamples", "colorTolerance", "colorFeather",
        "semanticAnchors", "selectsAllDetectedPeople", "personRegions", "semanticClassTokens"};
    // A set swallows repeats, so the count shows that no name was listed twice by mistake.
    ASSERT_EQ(alwaysWritten.size(), 27u);
    EXPECT_EQ(keysOf(component.toJson()), alwaysWritten);
}

TEST(MaskComponentJson, NullsReadAsDefaultsAndWrongValuesFail)
{
    // An explicit null counts the same as a missing key, for plain fields, lists and optional
    // members alike.
    const auto nulls = readRecord<MaskComponent>(
        R"({"kind":null,"mode":null,"inverted":null,"feather":null,"brushStrokes":null,"rangeSemanticsVersion":null,)"
        R"("personRegions":null,"objectGuidance":null,"colorRangeExpansion":null,"semanticClassTokens":null})");
    EXPECT_EQ(nulls.kind, MaskKind::linearGradient);
    EXPECT_EQ(nulls.mode, MaskCombineMode::add);
    EXPECT_FALSE(nulls.inverted);
    EXPECT_EQ(nulls.feather, 0.5);
    EXPECT_FALSE(nulls.rangeSemanticsVersion);
    EXPECT_FALSE(nulls.colorRangeExpansion);

    struct Row {
        std::string name, json;
    };
    // Nothing is coerced: 0 is not a flag and "0.5" is not a number. Names match by exact letter
    // case, and a single bad element, such as "beard" next to the valid "hair", fails the whole
    // component instead of being skipped.
    const std::vector<Row> failing = {
        {"unknown kind", R"({"kind":"lasso"})"},
        {"kind in other letter case", R"({"kind":"Brush"})"},
        {"unknown mode", R"({"mode":"multiply"})"},
        {"number as text", R"({"startX":"0.5"})"},
        {"flag as a number", R"({"inverted":0})"},
        {"unknown person region", R"({"personRegions":["hair","beard"]})"},
        {"malformed stroke", R"({"brushStrokes":[{"points":[{"x":1}]}]})"},
        {"malformed colour sample", R"({"colorSamples":[{"lightness":1,"a":2,"b":3}]})"},
        {"malformed anchor", R"({"semanticAnchors":[{}]})"},
        {"malformed guidance", R"({"objectGuidance":{"kind":"click"}})"},
        {"class token not text", R"({"semanticClassTokens":[3]})"},
        {"version not text", R"({"rangeSemanticsVersion":2})"},
        {"expansion as a flag", R"({"colorRangeExpansion":true})"},
        {"second-version contribution without baseRadius",
         R"({"rangeSemanticsVersion":")" + rangeSemanticsV2 + R"(","colorRangeContributions":[{"id":")" + someID +
             R"(","representatives":[]}]})"},
        {"not an object", "[]"},
    };
    for (const Row& row : failing)
        EXPECT_THROW(readRecord<MaskComponent>(row.json), JsonError) << row.name;
}

TEST(MaskComponentJson, ContributionsFollowTheStoredRangeSemantics)
{
    // Begins with a comma and ends with the closing brace, so it only forms valid JSON after an
    // opening that already holds a member.
    const std::string contributions = R"(,"colorRangeContributions":[)" + colorContributionText() +
                                      R"(],"luminanceRangeContributions":[)" + luminanceContributionText() + "]}";
    struct Row {
        std::string name;
        std::optional<std::string> version;
        bool colorTyped, luminanceTyped, colorRaw, luminanceRaw;
    };
    // Typed means parsed into a list, raw means kept as unreadable JSON. With no version or the
    // first one, both keys are ignored; the second reads both; the third reads luminance and keeps
    // colour raw; an unrecognised version keeps both raw.
    const std::vector<Row> rows = {
        {"no version", std::nullopt, false, false, false, false},
        {"first version", rangeSemanticsV1, false, false, false, false},
        {"second version", rangeSemanticsV2, true, true, false, false},
        {"third version", rangeSemanticsV3, false, true, true, false},
        {"a newer version", "range-mask-contribution-union-oklab-v4", false, false, true, true},
    };
    for (const Row& row : rows) {
        // Without a version the kind member stands in, because the contributions text needs
        // something before its leading comma.
        const std::string opening =
            row.version ? R"({"rangeSemanticsVersion":")" + *row.version + R"(")" : std::string(R"({"kind":"brush")");
        const std::string text = opening + contributions;
        const auto component = readRecord<MaskComponent>(text);
        EXPECT_EQ(component.rangeSemanticsVersion, row.version) << row.name << ": never upgraded on reading";
        EXPECT_EQ(bool(component.colorRangeContributions), row.colorTyped) << row.name;
        EXPECT_EQ(bool(component.luminanceRangeContributions), row.luminanceTyped) << row.name;
        EXPECT_EQ(bool(component.unreadableColorRangeContributions), row.colorRaw) << row.name;
        EXPECT_EQ(bool(component.unreadableLuminanceRangeContributions), row.luminanceRaw) << row.name;
        EXPECT_TRUE(component.unknownMembers.empty()) << row.name << ": contribution keys are known keys";

        // Written back: typed or raw, the stored JSON comes back unchanged; ignored keys vanish.
        const JsonValue original = parseJson(text);
        // The written component goes through text and the parser again, so both sides of the
        // comparison are parsed values.
        const JsonValue written = parseJson(compactText(component.toJson()));
        for (const std::string key : {"colorRangeContributions", "luminanceRangeContributions"}) {
            const bool kept = key == "colorRangeContributions" ? (row.colorTyped || row.colorRaw)
                                                               : (row.luminanceTyped || row.luminanceRaw);
            // Stops the test here on a mismatch, before memberOf could throw for the absent key.
            ASSERT_EQ(written.find(key) != nullptr, kept) << row.name << ", " << key;
            if (kept) {
                EXPECT_EQ(memberOf(written, key), memberOf(original, key)) << row.name << ", " << key;
            }
        }
    }
}

TEST(MaskComponentJson, ContributionsUnreadByTheStoredVersionCannotFailTheComponent)
{
    // The first version ignores colour contributions and the third keeps them raw, so in neither
    // case is the broken entry parsed as a contribution. Under the second version such an entry
    // would throw.
    for (const std::string& version : {rangeSemanticsV1, rangeSemanticsV3}) {
        const auto component = readRecord<MaskComponent>(R"({"rangeSemanticsVersion":")" + version +
                                                         R"(","colorRangeContributions":[{"broken":true}]})");
        EXPECT_FALSE(component.colorRangeContributions) << version;
    }
    // With no version the key is ignored before its type matters, so even a bare number passes.
    EXPECT_FALSE(readRecord<MaskComponent>(R"({"luminanceRangeContributions":7})").luminanceRangeContributions);
}

TEST(MaskComponentJson, UnreadableContributionsOfAnyShapeAreKeptRaw)
{
    const std::string text = R"({"rangeSemanticsVersion":"range-mask-from-the-future-v9",)"
                             R"("colorRangeContributions":"opaque",)"
                             R"("luminanceRangeContributions":{"b":[1,2.5,-0.0],"a":null}})";
    const auto component = readRecord<MaskComponent>(text);
    ASSERT_TRUE(component.unreadableColorRangeContributions);
    EXPECT_EQ(*component.unreadableColorRangeContributions, RecipeUnknownValue::string("opaque"));
    ASSERT_TRUE(component.unreadableLuminanceRangeContributions);

    // Through several read and write cycles the raw values stay as stored.
    std::string current = compactText(component.toJson());
    // Repeating the cycle catches slow drift, such as -0.0 losing its sign or 1 turning into 1.0,
    // that a single pass might hide.
    for (int cycle = 0; cycle < 3; ++cycle)
        current = compactText(readRecord<MaskComponent>(current).toJson());
    const JsonValue written = parseJson(current);
    EXPECT_EQ(memberOf(written, "rangeSemanticsVersion"), JsonValue("range-mask-from-the-future-v9"));
    EXPECT_EQ(memberOf(written, "colorRangeContributions"), JsonValue("opaque"));
    // Object keys are written sorted, so a now precedes b, while the array keeps its order and the
    // form of each number.
    EXPECT_EQ(compactText(memberOf(written, "luminanceRangeContributions")), R"({"a":null,"b":[1,2.5,-0.0]})");

    // A raw value that cannot be carried is dropped without failing the component.
    const auto inexact = readRecord<MaskComponent>(
        R"({"rangeSemanticsVersion":"v9","colorRangeContributions":[0.1000000000000000055511151231257827]})");
    EXPECT_FALSE(inexact.unreadableColorRangeContributions);
    EXPECT_EQ(inexact.toJson().find("colorRangeContributions"), nullptr);
}

TEST(MaskComponentJson, RawContributionsAreWrittenOnlyWhileStillUnreadable)
{
    auto component = readRecord<MaskComponent>(R"({"rangeSemanticsVersion":")" + rangeSemanticsV3 +
                                               R"(","colorRangeContributions":[1,2]})");
    ASSERT_TRUE(component.unreadableColorRangeContributions);
    EXPECT_NE(component.toJson().find("colorRangeContributions"), nullptr);

    // An editing action that moves the component to a version that reads colour contributions
    // stops the raw value from being written.
    component.rangeSemanticsVersion = rangeSemanticsV2;
    EXPECT_EQ(component.toJson().find("colorRangeContributions"), nullptr);

    // A typed list always wins over a raw value.
    component.rangeSemanticsVersion = "v9";
    // The list is set but empty, and the raw [1,2] would be writable again under this version. The
    // result [] shows that being set is what counts, not having entries.
    component.colorRangeContributions = std::vector<MaskColorRangeContribution>{};
    EXPECT_EQ(compactText(memberOf(component.toJson(), "colorRangeContributions")), "[]");
}

TEST(MaskComponentJson, PersonRegionsAreNormalisedOnReading)
{
    const std::string model = std::string(PersonRegionSemantics::modelVersion);
    // entirePerson covers the other regions, so the list is emptied, and the model version goes
    // with it because no region is left that needs it.
    const auto whole = readRecord<MaskComponent>(R"({"kind":"person","personRegions":["hair","entirePerson","lips"],)"
                                                 R"("personModelVersion":")" + model + R"("})");
    EXPECT_TRUE(whole.personRegions.empty());
    EXPECT_FALSE(whole.personModelVersion);

    // Repeats are removed and the regions take a fixed order: clothes, hair, hair becomes hair,
    // clothes. The model version stays because regions remain.
    const auto repeated = readRecord<MaskComponent>(R"({"kind":"person","personRegions":["clothes","hair","hair"],)"
                                                    R"("personModelVersion":")" + model + R"("})");
    EXPECT_EQ(repeated.personRegions, (std::vector{PersonRegion::hair, PersonRegion::clothes}));
    EXPECT_EQ(repeated.personModelVersion, model);
    EXPECT_EQ(compactText(memberOf(repeated.toJson(), "personRegions")), R"(["hair","clothes"])");
}

TEST(MaskComponentJson, UnknownMembersAreCarriedOrDropped)
{
    // Of the four unknown members two can be carried. The inexact number is dropped on its own,
    // and badArray is dropped entirely although its first element is a plain 1.
    const auto component = readRecord<MaskComponent>(
        R"({"kind":"brush","futureFlag":true,"futureCount":3,"inexact":0.1000000000000000055511151231257827,)"
        R"("badArray":[1,0.1000000000000000055511151231257827]})");
    EXPECT_EQ(component.unknownMembers.size(), 2u);
    EXPECT_EQ(component.unknownMembers.at("futureFlag"), RecipeUnknownValue::boolean(true));
    EXPECT_EQ(component.unknownMembers.at("futureCount"), RecipeUnknownValue::integer(3));

    const JsonValue written = component.toJson();
    EXPECT_EQ(memberOf(written, "futureFlag"), JsonValue(true));
    EXPECT_EQ(memberOf(written, "futureCount"), JsonValue(3));
    EXPECT_EQ(written.find("inexact"), nullptr);
    // The 27 keys that are always written plus the two carried ones; kind is already among the 27.
    EXPECT_EQ(keysOf(written).size(), 29u);
}

TEST(MaskComponentJson, FullComponentRoundTrips)
{
    MaskComponent component(MaskKind::object);
    component.mode = MaskCombineMode::subtract;
    component.inverted = true;
    component.radialAngleDegrees = -30;
    component.edgeFeather = 0.125;
    MaskBrushStroke stroke;
    stroke.points = {{0.1, 0.2}};
    stroke.erase = true;
    component.brushStrokes = {stroke};
    MaskColorSample sample;
    sample.lightness = 40;
    component.colorSamples = {sample};
    // The second version is the one that reads both contribution lists as typed. Under the third,
    // the colour list would come back raw and the equality below would fail.
    component.rangeSemanticsVersion = rangeSemanticsV2;
    MaskColorRangeContribution color;
    color.representatives = {sample};
    color.baseRadius = 9;
    color.sourceGeometry = MaskRangeSourceRectangle{0.1, 0.1, 0.2, 0.2};
    component.colorRangeContributions = std::vector{color};
    MaskLuminanceRangeContribution luminance;
    luminance.baseLower = 0.3;
    luminance.baseUpper = 0.6;
    // A point here and a rectangle on the colour contribution, so both forms of source geometry
    // make the round trip.
    luminance.sourceGeometry = MaskRangeSourcePoint{0.4, 0.5};
    component.luminanceRangeContributions = std::vector{luminance};
    component.colorRangeExpansion = 2.5;
    component.luminanceRangeLowExpansion = -0.1;
    component.luminanceRangeHighExpansion = 0.05;
    SemanticInstanceAnchor anchor;
    anchor.bounds = {0.1, 0.2, 0.3, 0.4};
    anchor.faceBounds = {{0.15, 0.25, 0.05, 0.05}};
    component.semanticAnchors = {anchor};
    component.selectsAllDetectedPeople = true;
    component.objectGuidance = ObjectMaskGuidance{ObjectMaskGuidanceKind::click, {{0.5, 0.5}, {0.6, 0.4}}};
    component.semanticMaskVersion = "vision-foreground-instance-rev1-encoded-click-anchor-v1";
    // Reading normalises regions, so these must already be free of repeats and in the order it
    // produces, without entirePerson, or the component read back would differ.
    component.personRegions = {PersonRegion::facialSkin, PersonRegion::teeth};
    component.personModelVersion = std::string(PersonRegionSemantics::modelVersion);
    component.semanticClassTokens = {"tree", "grass"};
    component.unknownMembers["zFuture"] = RecipeUnknownValue::string("kept");

    const std::string text = compactText(component.toJson());
    const auto read = readRecord<MaskComponent>(text);
    EXPECT_EQ(read, component);
    // Comparing the text as well catches a difference in the written form that field equality
    // would not show.
    EXPECT_EQ(compactText(read.toJson()), text);
}
