/*
 * Checks how a recipe turns into JSON and back. The small helpers run text through the parser and
 * the recipe reader, and run a recipe through its JSON object to sorted, compact text, so a round
 * trip is read(write(recipe)) compared by value. The cases cover defaults for missing and null
 * members, the dehaze version upgrade that happens on reading, the error that names a failing key,
 * and two kinds of content that is carried without being understood: unknown members and
 * unreadable mask groups. The tests share no changing state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/platform/Json.h"
#include "RecipeTestSupport.h"

using namespace brisane;

namespace {

// A JsonError from parsing or from the recipe reader passes straight through, so callers see
// either a complete recipe or an exception.
NegativeConversionRecipe read(const std::string& text)
{
    JsonValue document = parseJson(text);
    return NegativeConversionRecipe::fromJson(JsonReader(document));
}

// Sorted keys and no whitespace make the text predictable, which the tests that search for an
// exact fragment such as "aFuture":true depend on.
std::string write(const NegativeConversionRecipe& recipe)
{
    return writeJson(recipe.toJson(), JsonKeyOrder::lexicographic, JsonLayout::compact);
}

// The error text of reading `text`, or "" when it reads.
std::string readingError(const std::string& text)
{
    // Only JsonError is turned into text. Another exception type leaves this helper and fails the
    // calling test, so reading must report bad input as JsonError.
    try {
        read(text);
    } catch (const JsonError& error) {
        return error.what();
    }
    return {};
}

// Every key a recipe always writes (all but the fourteen optional fields).
const std::set<std::string> alwaysWrittenKeys = {
    "algorithmVersion", "conversionStage", "filmType", "qsInputSource", "qsConversionProfile", "qsPreSaturation",
    "qsAnalysisEdgeExclusion", "rotationDegrees", "mirrored", "straightenDegrees", "exposure", "blackPoint",
    "whitePoint", "midpoint", "shadows", "darks", "lights", "highlights", "contrast", "toneCurve", "temperature",
    "tint", "redBalance", "greenBalance", "blueBalance", "saturation", "vibrance", "texture", "clarity", "dehaze",
    "calibShadowTint", "calibRedHue", "calibRedSat", "calibGreenHue", "calibGreenSat", "calibBlueHue",
    "calibBlueSat", "gradeShadowsHue", "gradeShadowsAmount", "gradeMidtonesHue", "gradeMidtonesAmount",
    "gradeHighlightsHue", "gradeHighlightsAmount", "gradeGlobalHue", "gradeGlobalAmount", "gradeBlending",
    "gradeBalance", "denoiseAmount", "denoiseChromaOnly", "sharpenAmount", "sharpenLumaOnly", "unsharpAmount",
    "unsharpRadius", "spots", "maskLayers", "maskCompounds", "monochrome", "monoRed", "monoOrange", "monoYellow",
    "monoGreen", "monoAqua", "monoBlue", "monoPurple", "monoMagenta",
};

}  // namespace

// The 65 names listed above and the fourteen optional fields add up to the 79 keys that jsonKeys()
// reports. A new always-written field has to be added to the list and to both counts.
TEST(NegativeConversionRecipeJson, NewRecipeWritesExactlyTheSixtyFiveAlwaysPresentKeys)
{
    const NegativeConversionRecipe recipe;
    JsonValue object = recipe.toJson();
    ASSERT_TRUE(object.isObject());
    std::set<std::string> keys;
    for (const auto& [key, value] : object.members()) {
        keys.insert(key);
        // Unset optional fields are left out of the object instead of being written as null.
        EXPECT_FALSE(value.isNull()) << key;
    }
    EXPECT_EQ(alwaysWrittenKeys.size(), 65u);
    EXPECT_EQ(keys, alwaysWrittenKeys);
    // Unknown members are merged into the recipe's own object on writing, so the field that holds
    // them never appears as a key itself.
    EXPECT_FALSE(keys.contains("unknownMembers"));

    // This round trip works only because false is written out: a missing denoiseChromaOnly reads
    // as true, so leaving out the default would flip it.
    NegativeConversionRecipe reread = read(write(recipe));
    EXPECT_FALSE(reread.denoiseChromaOnly);  // its key is present
    EXPECT_EQ(reread, recipe);
}

// The literals pin values that stored recipes depend on: a member missing from old JSON takes its
// default from here, so changing one changes how such a recipe reads.
TEST(NegativeConversionRecipeJson, NewRecipeHoldsItsDefaults)
{
    const NegativeConversionRecipe recipe;
    EXPECT_EQ(NegativeConversionRecipe::currentAlgorithmVersion, "log-density-v4");
    EXPECT_EQ(recipe.algorithmVersion, "log-density-v4");
    EXPECT_EQ(recipe.qsPreSaturation, 1.0);
    EXPECT_EQ(recipe.qsAnalysisEdgeExclusion, 0.1);
    EXPECT_EQ(recipe.whitePoint, 1.0);
    EXPECT_EQ(recipe.midpoint, 1.0);
    EXPECT_EQ(recipe.gradeBlending, 50.0);
    EXPECT_FALSE(recipe.denoiseChromaOnly);
    EXPECT_TRUE(recipe.sharpenLumaOnly);
    EXPECT_EQ(recipe.unsharpRadius, 1.0);
    EXPECT_EQ(recipe.toneCurve.parametricModel, ToneCurveParametricModel::fiveRegion);
    EXPECT_EQ(recipe.toneCurve.shadowBoundary, 0.2);
    EXPECT_EQ(recipe.toneCurve.highlightBoundary, 0.8);
    EXPECT_EQ(NegativeConversionRecipe::jsonKeys().size(), 79u);
    // The first and last names pin the ends of the declaration order, the same order in which
    // reading reports its first failing key.
    EXPECT_EQ(NegativeConversionRecipe::jsonKeys().front(), "algorithmVersion");
    EXPECT_EQ(NegativeConversionRecipe::jsonKeys().back(), "monoMagenta");
}

// The default for a missing key and the default of a new recipe differ for this one flag: false
// when constructed, true when read from an object without the key.
TEST(NegativeConversionRecipeJson, EmptyObjectReadsAsNewRecipeExceptDenoiseChromaOnly)
{
    NegativeConversionRecipe expected;
    expected.denoiseChromaOnly = true;
    EXPECT_EQ(read("{}"), expected);
}

// Covers plain values, enumerations, nested objects, lists and optional fields. Null gives the
// flag its missing-key value, true, and null mask groups count as no groups, not as an unreadable
// value to carry.
TEST(NegativeConversionRecipeJson, NullReadsAsAbsent)
{
    NegativeConversionRecipe recipe = read(
        R"({"denoiseChromaOnly":null,"sharpenLumaOnly":null,"whitePoint":null,"toneCurve":null,"cropRect":null,)"
        R"("filmType":null,"rotationDegrees":null,"spots":null,"maskCompounds":null,"dehazeAlgorithmVersion":null,)"
        R"("algorithmVersion":null})");
    NegativeConversionRecipe expected;
    expected.denoiseChromaOnly = true;
    EXPECT_EQ(recipe, expected);
    EXPECT_TRUE(recipe.unknownMembers.empty());
    EXPECT_FALSE(recipe.unreadableMaskCompounds);
}

// The two defaults depend on whether a curve was stored at all. An empty curve object has no
// parametricModel and reads as fourRegion, while a recipe without a curve keeps the fiveRegion of
// a new recipe.
TEST(NegativeConversionRecipeJson, StoredToneCurveObjectReadsAsFourRegionCurve)
{
    EXPECT_EQ(read(R"({"toneCurve":{}})").toneCurve.parametricModel, ToneCurveParametricModel::fourRegion);
    EXPECT_EQ(read(R"({})").toneCurve.parametricModel, ToneCurveParametricModel::fiveRegion);
}

// The match is exact, including letter case: "dehaze-v1" becomes "dehaze-v2", while "Dehaze-V1"
// and the unknown "dehaze-v9" stay as they are. A missing version stays empty and is not filled in
// with the current one.
TEST(NegativeConversionRecipeJson, OnlyTheFirstDehazeVersionIsUpgraded)
{
    struct Row {
        const char* name;
        std::string stored;  // the member text, or "" for none
        std::optional<std::string> expected;
    };
    const std::vector<Row> rows = {
        {"first version", R"("dehazeAlgorithmVersion":"dehaze-v1")", "dehaze-v2"},
        {"second version", R"("dehazeAlgorithmVersion":"dehaze-v2")", "dehaze-v2"},
        {"other letter case", R"("dehazeAlgorithmVersion":"Dehaze-V1")", "Dehaze-V1"},
        {"unknown version", R"("dehazeAlgorithmVersion":"dehaze-v9")", "dehaze-v9"},
        {"absent", "", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(read("{" + row.stored + "}").dehazeAlgorithmVersion, row.expected);
    }
}

// Older or unknown identifiers are not replaced by current ones. Here algorithmVersion stays
// "log-density-v3" although a new recipe carries "log-density-v4".
TEST(NegativeConversionRecipeJson, OtherVersionIdentifiersAreKeptAsStored)
{
    NegativeConversionRecipe recipe = read(
        R"({"algorithmVersion":"log-density-v3","presenceAlgorithmVersion":"presence-v0",)"
        R"("qsAnalysisVersion":"qs-analysis-v1","qsConversionProfileVersion":"qs-profile-v1",)"
        R"("denoiseModelVersion":"d1","sharpenModelVersion":"s1"})");
    EXPECT_EQ(recipe.algorithmVersion, "log-density-v3");
    EXPECT_EQ(recipe.presenceAlgorithmVersion, "presence-v0");
    EXPECT_EQ(recipe.qsAnalysisVersion, "qs-analysis-v1");
    EXPECT_EQ(recipe.qsConversionProfileVersion, "qs-profile-v1");
    EXPECT_EQ(recipe.denoiseModelVersion, "d1");
    EXPECT_EQ(recipe.sharpenModelVersion, "s1");
}

// There is no coercion between kinds: 1 is not a flag, "0.5" is not a number, and 90.5 is not
// rounded to an integer. A fault inside a nested object or list also fails the whole recipe, and
// the error names the recipe key that holds it.
TEST(NegativeConversionRecipeJson, AValueOfTheWrongKindFailsTheRecipeNamingItsKey)
{
    struct Row {
        const char* name;
        std::string member;
        std::string key;  // the key the error names
    };
    const std::vector<Row> rows = {
        {"unknown film type", R"("filmType":"sepia")", "filmType"},
        {"fractional rotation", R"("rotationDegrees":90.5)", "rotationDegrees"},
        {"flag as number", R"("mirrored":1)", "mirrored"},
        {"number as string", R"("exposure":"0.5")", "exposure"},
        {"text as number", R"("algorithmVersion":4)", "algorithmVersion"},
        {"optional integer as fraction", R"("qsToneStartingPointVersion":1.5)", "qsToneStartingPointVersion"},
        {"optional enumeration", R"("qsResolvedInputSource":"film")", "qsResolvedInputSource"},
        {"crop without height", R"("cropRect":{"x":0,"y":0,"width":1})", "cropRect"},
        {"bad tone curve", R"("toneCurve":{"parametricModel":7})", "toneCurve"},
        {"bad spot", R"("spots":[{"x":"left"}])", "spots"},
        {"spots not a list", R"("spots":{})", "spots"},
        {"bad mask layer", R"("maskLayers":[{"enabled":3}])", "maskLayers"},
        {"bad film-base sample", R"("filmBaseSample":{"red":1})", "filmBaseSample"},
        {"bad detection", R"("qsFilmTypeDetection":{})", "qsFilmTypeDetection"},
        {"flag as string", R"("denoiseChromaOnly":"true")", "denoiseChromaOnly"},
        {"last key", R"("monoMagenta":[])", "monoMagenta"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string error = readingError("{" + row.member + "}");
        ASSERT_FALSE(error.empty());
        // The search text opens with a quote but does not close it, so a message that quotes a
        // longer path starting with the key, for example one into cropRect, matches as well.
        EXPECT_NE(error.find("\"" + row.key), std::string::npos) << error;
    }
}

TEST(NegativeConversionRecipeJson, TheFirstFailingKeyInDeclarationOrderIsReported)
{
    // By name "blackPoint" sorts first; in declaration order "rotationDegrees" (12) comes before
    // "blackPoint" (17) and "monoRed" (71).
    std::string error = readingError(R"({"monoRed":"x","blackPoint":"x","rotationDegrees":"x"})");
    EXPECT_NE(error.find("\"rotationDegrees\""), std::string::npos) << error;
    // The message must not mention the other bad values: reading stops at the first failure and
    // does not collect them.
    EXPECT_EQ(error.find("blackPoint"), std::string::npos) << error;
}

// Null is accepted as a member value and means absent, but a document that is itself null is
// refused.
TEST(NegativeConversionRecipeJson, AValueThatIsNotAnObjectFails)
{
    for (const char* text : {"[]", "3", "\"recipe\"", "null", "true"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(readingError(text).empty());
    }
}

// The stored text mixes nested objects, lists, an integer, a fraction, a string and null to show
// that the structure survives. The integer 3 and the number 2.5 are held as different kinds, and
// list order is kept.
TEST(NegativeConversionRecipeJson, UnknownMembersAreCarriedComparedAndWrittenBack)
{
    const std::string stored = R"({"exposure":0.5,"zFuture":{"list":[3,2.5,"s",null]},"aFuture":true})";
    NegativeConversionRecipe recipe = read(stored);
    ASSERT_EQ(recipe.unknownMembers.size(), 2u);
    EXPECT_EQ(recipe.unknownMembers.at("aFuture"), RecipeUnknownValue::boolean(true));
    EXPECT_EQ(recipe.unknownMembers.at("zFuture"),
              RecipeUnknownValue::object({{"list", RecipeUnknownValue::array({RecipeUnknownValue::integer(3),
                                                                               RecipeUnknownValue::number(2.5),
                                                                               RecipeUnknownValue::string("s"),
                                                                               RecipeUnknownValue::null()})}}));

    NegativeConversionRecipe plain = read(R"({"exposure":0.5})");
    // Carried members take part in equality, so two recipes with the same exposure differ when
    // only one of them holds future members.
    EXPECT_NE(recipe, plain);

    const std::string written = write(recipe);
    EXPECT_NE(written.find(R"("aFuture":true)"), std::string::npos) << written;
    EXPECT_NE(written.find(R"("zFuture":{"list":[3,2.5,"s",null]})"), std::string::npos) << written;
    EXPECT_EQ(read(written), recipe);
}

// A known key can hold a value that cannot be read, as maskCompounds does here, or null. Neither
// goes into unknownMembers, which would otherwise compete with the typed field for the same key on
// writing.
TEST(NegativeConversionRecipeJson, KnownKeysNeverBecomeUnknownMembers)
{
    NegativeConversionRecipe recipe = read(R"({"exposure":0.5,"maskCompounds":"later","cropRect":null})");
    EXPECT_TRUE(recipe.unknownMembers.empty());
}

// The long fraction has 22 significant digits, more than a double can hold. One such element drops
// the whole member "a", including its harmless 1, while "b" is carried and the recipe still reads.
TEST(NegativeConversionRecipeJson, AnUncarriableUnknownMemberIsDroppedAlone)
{
    NegativeConversionRecipe recipe = read(R"({"a":[1,0.1000000000000000000001],"b":2})");
    ASSERT_EQ(recipe.unknownMembers.size(), 1u);
    EXPECT_EQ(recipe.unknownMembers.at("b"), RecipeUnknownValue::integer(2));
}

// Mask groups are the exception to the rule that a value of the wrong kind fails the recipe. The
// stored value is kept whole in unreadableMaskCompounds, and the typed list stays empty.
TEST(NegativeConversionRecipeJson, UnreadableMaskGroupsDoNotFailTheRecipeAndAreWrittenBackUnchanged)
{
    const Uuid layerA = Uuid::random();
    const Uuid layerB = Uuid::random();
    // This group would read on its own. In the second row it shares a list with one that does not,
    // and the list is taken all or nothing, so it must not appear in maskCompounds either.
    const std::string goodGroup = R"({"id":")" + Uuid::random().toString() + R"(","formatVersion":1,"memberLayerIDs":[")"
                                  + layerA.toString() + R"(",")" + layerB.toString() + R"("],"name":"Sky"})";
    // The name given as an object makes this group unreadable, not its formatVersion of 2: a
    // version 2 group with a plain string name reads normally in a later test.
    const std::string newerGroup = R"({"id":")" + Uuid::random().toString()
                                   + R"(","formatVersion":2,"name":{"text":"Sky","locale":"en"}})";
    struct Row {
        const char* name;
        std::string stored;
    };
    const std::vector<Row> rows = {
        {"a string", R"("groups")"},
        {"one group of a newer version", "[" + goodGroup + "," + newerGroup + "]"},
        {"a number", "7"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NegativeConversionRecipe recipe = read(R"({"exposure":0.25,"maskCompounds":)" + row.stored + "}");
        EXPECT_TRUE(recipe.maskCompounds.empty());
        EXPECT_EQ(recipe.exposure, 0.25);
        ASSERT_TRUE(recipe.unreadableMaskCompounds);
        EXPECT_TRUE(recipe.resolvedMaskCompounds().empty());

        // Written back as stored, and equal after another round.
        JsonValue written = recipe.toJson();
        JsonValue stored = parseJson(row.stored);
        ASSERT_NE(written.find("maskCompounds"), nullptr);
        EXPECT_EQ(*written.find("maskCompounds"), stored);
        EXPECT_EQ(read(write(recipe)), recipe);

        // Groups set by the user replace the unreadable value.
        MaskCompound group;
        group.memberLayerIDs = {layerA, layerB};
        // The unreadable value is still set at this point, so the writer has to prefer a non-empty
        // typed list. After reading back, the old value is gone for good.
        recipe.maskCompounds = {group};
        NegativeConversionRecipe rewritten = read(write(recipe));
        EXPECT_EQ(rewritten.maskCompounds, recipe.maskCompounds);
        EXPECT_FALSE(rewritten.unreadableMaskCompounds);
    }
}

// The value fails twice: it is not a list of groups, and its 22-digit number cannot be carried
// unchanged. Nothing is left to write back, so the key is written with an empty list and the
// recipe still reads.
TEST(NegativeConversionRecipeJson, MaskGroupsThatCannotEvenBeCarriedReadAndWriteAsAnEmptyList)
{
    NegativeConversionRecipe recipe = read(R"({"maskCompounds":[0.1000000000000000000001]})");
    EXPECT_TRUE(recipe.maskCompounds.empty());
    EXPECT_FALSE(recipe.unreadableMaskCompounds);
    EXPECT_EQ(*recipe.toJson().find("maskCompounds"), JsonValue::array());
}

// Reading does not judge the version or the missing members. Such a group is rejected later, by
// resolvedMaskCompounds().
TEST(NegativeConversionRecipeJson, ReadableMaskGroupsReadTyped)
{
    const Uuid id = Uuid::random();
    NegativeConversionRecipe recipe =
        read(R"({"maskCompounds":[{"id":")" + id.toString() + R"(","formatVersion":2,"name":"Later"}]})");
    ASSERT_EQ(recipe.maskCompounds.size(), 1u);
    EXPECT_EQ(recipe.maskCompounds[0].id, id);
    EXPECT_EQ(recipe.maskCompounds[0].formatVersion, 2);
    EXPECT_FALSE(recipe.unreadableMaskCompounds);
}

TEST(NegativeConversionRecipeJson, WritingAndReadingBackKeepsEveryField)
{
    const NegativeConversionRecipe recipe = recipetest::fullyEditedRecipe();
    JsonValue object = recipe.toJson();
    // Reaching 80 members means that the fourteen optional fields are set in the fixture too, so
    // none of them goes untested. A new field must also be set there.
    EXPECT_EQ(object.members().size(), 80u);  // the 79 keys and one carried member
    EXPECT_EQ(read(write(recipe)), recipe);
    // The second key order shows that reading does not depend on the order of members in the text.
    EXPECT_EQ(read(writeJson(recipe.toJson(), JsonKeyOrder::caseInsensitiveNumeric)), recipe);
}

// The upgrade belongs to reading, so a plain round trip is not equal for this one value. Setting
// the old version again before comparing proves that nothing else changed.
TEST(NegativeConversionRecipeJson, WritingAndReadingBackRestampsTheFirstDehazeVersion)
{
    NegativeConversionRecipe recipe = recipetest::fullyEditedRecipe();
    recipe.dehazeAlgorithmVersion = "dehaze-v1";
    NegativeConversionRecipe reread = read(write(recipe));
    EXPECT_EQ(reread.dehazeAlgorithmVersion, "dehaze-v2");
    reread.dehazeAlgorithmVersion = "dehaze-v1";
    EXPECT_EQ(reread, recipe);
}

TEST(NegativeConversionRecipeJson, ANumberThatIsNotFiniteIsRefusedWhenWritten)
{
    NegativeConversionRecipe recipe;
    recipe.exposure = std::nan("");
    EXPECT_THROW(write(recipe), JsonError);
    // Restoring a finite exposure matters: otherwise the second exception could still come from
    // the NaN and say nothing about monoBlue.
    recipe.exposure = 0;
    recipe.monoBlue = INFINITY;
    EXPECT_THROW(write(recipe), JsonError);
}

// Unknown members stay at the level where they were found: the layer holds "laterKnob", and the
// recipe's own unknownMembers remains empty.
TEST(NegativeConversionRecipeJson, MembersUnknownToAMaskLayerTravelWithTheRecipe)
{
    const std::string layerID = Uuid::random().toString();
    NegativeConversionRecipe recipe =
        read(R"({"maskLayers":[{"id":")" + layerID + R"(","texture":0.5,"laterKnob":{"b":1,"a":[true]}}]})");
    ASSERT_EQ(recipe.maskLayers.size(), 1u);
    EXPECT_EQ(recipe.maskLayers[0].texture, 0.5);
    ASSERT_EQ(recipe.maskLayers[0].unknownMembers.count("laterKnob"), 1u);
    EXPECT_TRUE(recipe.unknownMembers.empty());

    const std::string written = write(recipe);
    // The stored order was "b" then "a". The expected text has them swapped because sorting also
    // applies to keys inside carried values.
    EXPECT_NE(written.find(R"("laterKnob":{"a":[true],"b":1})"), std::string::npos) << written;
    EXPECT_EQ(read(written), recipe);

    // Pasting onto this recipe keeps its layers with what they carry.
    NegativeConversionRecipe copied;
    copied.unknownMembers["copiedOnly"] = RecipeUnknownValue::integer(2);
    const NegativeConversionRecipe pasted = recipe.applyingSettings(copied);
    EXPECT_EQ(pasted.maskLayers, recipe.maskLayers);
    // A paste takes unknown members from the target, which has none here, so "copiedOnly" must not
    // arrive.
    EXPECT_TRUE(pasted.unknownMembers.empty());
}
