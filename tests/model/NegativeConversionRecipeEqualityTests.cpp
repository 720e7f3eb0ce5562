/*
 * A table with one small change per recipe field is used to prove that equality and hashing cover
 * the whole recipe. One test compares the table's names with the recipe's own list of JSON keys,
 * which guards against a field being forgotten, and the next applies each change to a fresh
 * default recipe. The remaining tests cover what such a table cannot show: negative zero, the
 * insertion order of unknown members and the order of elements in lists.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Brisane/model/NegativeConversionRecipe.h"
#include "RecipeTestSupport.h"

using namespace brisane;

namespace {

// Pairs a field's JSON key with a function that alters just that field. The name is compared with
// the key list and also labels failures, so it has to match the key exactly.
struct FieldChange {
    const char* field;
    std::function<void(NegativeConversionRecipe&)> change;
};

// One row per stored field (the 79 keys and unknownMembers), plus the kept unreadable groups.
std::vector<FieldChange> fieldChanges()
{
    using R = NegativeConversionRecipe;
    // Builds a change for any double field from a pointer to that member. It adds 0.5 instead of
    // assigning a value, so the result differs from the default whatever that default is; rows
    // that assign a value work only while it is not the default. The inner lambda captures the
    // member pointer by value because it is called after fieldChanges has returned.
    auto set = [](double R::*member) { return [member](R& r) { r.*member += 0.5; }; };
    return {
        {"algorithmVersion", [](R& r) { r.algorithmVersion = "log-density-v3"; }},
        {"conversionStage", [](R& r) { r.conversionStage = ConversionStage::identity; }},
        {"filmType", [](R& r) { r.filmType = FilmType::blackAndWhite; }},
        {"filmBaseSample", [](R& r) { r.filmBaseSample = FilmBaseSample{}; }},
        {"qsInputSource", [](R& r) { r.qsInputSource = QSInputSource::rgbScan; }},
        {"qsResolvedInputSource", [](R& r) { r.qsResolvedInputSource = QSInputSource::cameraRaw; }},
        {"qsConversionProfile", [](R& r) { r.qsConversionProfile = QSConversionProfile::technical; }},
        {"qsConversionProfileVersion", [](R& r) { r.qsConversionProfileVersion = "qs-profile-v4"; }},
        {"qsPreSaturation", set(&R::qsPreSaturation)},
        {"qsAnalysisEdgeExclusion", set(&R::qsAnalysisEdgeExclusion)},
        {"qsAnalysisVersion", [](R& r) { r.qsAnalysisVersion = "qs-analysis-v7"; }},
        {"qsFilmTypeDetection", [](R& r) { r.qsFilmTypeDetection = QSFilmTypeDetection{}; }},
        {"rotationDegrees", [](R& r) { r.rotationDegrees = 90; }},
        {"mirrored", [](R& r) { r.mirrored = true; }},
        {"cropRect", [](R& r) { r.cropRect = CGRectCodable(0, 0, 1, 1); }},
        {"straightenDegrees", set(&R::straightenDegrees)},
        {"exposure", set(&R::exposure)},
        {"blackPoint", set(&R::blackPoint)},
        {"whitePoint", set(&R::whitePoint)},
        {"midpoint", set(&R::midpoint)},
        {"shadows", set(&R::shadows)},
        {"darks", set(&R::darks)},
        {"lights", set(&R::lights)},
        {"highlights", set(&R::highlights)},
        {"contrast", set(&R::contrast)},
        {"toneCurve", [](R& r) { r.toneCurve.parametricMidtones = 0.25; }},
        {"qsToneStartingPointID", [](R& r) { r.qsToneStartingPointID = "soft"; }},
        {"qsToneStartingPointVersion", [](R& r) { r.qsToneStartingPointVersion = 1; }},
        {"qsColorStartingPointID", [](R& r) { r.qsColorStartingPointID = "warm"; }},
        {"qsColorStartingPointVersion", [](R& r) { r.qsColorStartingPointVersion = 1; }},
        {"temperature", set(&R::temperature)},
        {"tint", set(&R::tint)},
        {"redBalance", set(&R::redBalance)},
        {"greenBalance", set(&R::greenBalance)},
        {"blueBalance", set(&R::blueBalance)},
        {"saturation", set(&R::saturation)},
        {"vibrance", set(&R::vibrance)},
        {"texture", set(&R::texture)},
        {"clarity", set(&R::clarity)},
        {"presenceAlgorithmVersion", [](R& r) { r.presenceAlgorithmVersion = "presence-v1"; }},
        {"dehaze", set(&R::dehaze)},
        {"dehazeAlgorithmVersion", [](R& r) { r.dehazeAlgorithmVersion = "dehaze-v2"; }},
        {"calibShadowTint", set(&R::calibShadowTint)},
        {"calibRedHue", set(&R::calibRedHue)},
        {"calibRedSat", set(&R::calibRedSat)},
        {"calibGreenHue", set(&R::calibGreenHue)},
        {"calibGreenSat", set(&R::calibGreenSat)},
        {"calibBlueHue", set(&R::calibBlueHue)},
        {"calibBlueSat", set(&R::calibBlueSat)},
        {"gradeShadowsHue", set(&R::gradeShadowsHue)},
        {"gradeShadowsAmount", set(&R::gradeShadowsAmount)},
        {"gradeMidtonesHue", set(&R::gradeMidtonesHue)},
        {"gradeMidtonesAmount", set(&R::gradeMidtonesAmount)},
        {"gradeHighlightsHue", set(&R::gradeHighlightsHue)},
        {"gradeHighlightsAmount", set(&R::gradeHighlightsAmount)},
        {"gradeGlobalHue", set(&R::gradeGlobalHue)},
        {"gradeGlobalAmount", set(&R::gradeGlobalAmount)},
        {"gradeBlending", set(&R::gradeBlending)},
        {"gradeBalance", set(&R::gradeBalance)},
        {"denoiseAmount", set(&R::denoiseAmount)},
        {"denoiseChromaOnly", [](R& r) { r.denoiseChromaOnly = true; }},
        {"denoiseModelVersion", [](R& r) { r.denoiseModelVersion = "denoise-v1"; }},
        {"sharpenAmount", set(&R::sharpenAmount)},
        {"sharpenLumaOnly", [](R& r) { r.sharpenLumaOnly = false; }},
        {"sharpenModelVersion", [](R& r) { r.sharpenModelVersion = "sharpen-v1"; }},
        {"unsharpAmount", set(&R::unsharpAmount)},
        {"unsharpRadius", set(&R::unsharpRadius)},
        {"spots", [](R& r) { r.spots.push_back(HealSpot{}); }},
        {"maskLayers", [](R& r) { r.maskLayers.push_back(MaskLayer{}); }},
        {"maskCompounds", [](R& r) { r.maskCompounds.push_back(MaskCompound{}); }},
        {"monochrome", [](R& r) { r.monochrome = true; }},
        {"monoRed", set(&R::monoRed)},
        {"monoOrange", set(&R::monoOrange)},
        {"monoYellow", set(&R::monoYellow)},
        {"monoGreen", set(&R::monoGreen)},
        {"monoAqua", set(&R::monoAqua)},
        {"monoBlue", set(&R::monoBlue)},
        {"monoPurple", set(&R::monoPurple)},
        {"monoMagenta", set(&R::monoMagenta)},
        {"unknownMembers", [](R& r) { r.unknownMembers["future"] = RecipeUnknownValue::integer(1); }},
        {"unreadableMaskCompounds", [](R& r) { r.unreadableMaskCompounds = RecipeUnknownValue::string("groups"); }},
    };
}

}  // namespace

// Adding a stored field means adding its row at the same position as in jsonKeys and raising the
// count. Without this check a new field missing from equality or hashing could go unnoticed, as
// the table is what drives the next test.
TEST(NegativeConversionRecipeEquality, TheTableNamesEveryStoredKeyOnce)
{
    std::vector<std::string> named;
    for (const FieldChange& row : fieldChanges())
        named.emplace_back(row.field);
    // 79 JSON keys plus the two extra rows for unknownMembers and unreadableMaskCompounds make 81.
    ASSERT_EQ(named.size(), 81u);
    std::vector<std::string> keys(NegativeConversionRecipe::jsonKeys().begin(),
                                  NegativeConversionRecipe::jsonKeys().end());
    // These two are not in jsonKeys, so they are appended by hand in the order in which they end
    // the table.
    keys.emplace_back("unknownMembers");
    keys.emplace_back("unreadableMaskCompounds");
    // The vectors are compared in order, so a missing, repeated, misspelt or misplaced row fails.
    EXPECT_EQ(named, keys);
}

TEST(NegativeConversionRecipeEquality, ChangingAnyOneFieldBreaksEqualityAndChangesTheHash)
{
    const NegativeConversionRecipe base;
    const std::size_t baseHash = std::hash<NegativeConversionRecipe>{}(base);
    // Starts with the hash of the unchanged recipe, so the set ends up holding one entry for the
    // base and one for each change, if none of them collide.
    std::set<std::size_t> hashes{baseHash};
    for (const FieldChange& row : fieldChanges()) {
        SCOPED_TRACE(row.field);
        // Starting again from base keeps changes from piling up, so each difference comes from one
        // field.
        NegativeConversionRecipe changed = base;
        row.change(changed);
        // Both operators are called on purpose, as EXPECT_NE uses != and the next line uses ==.
        EXPECT_NE(changed, base);
        EXPECT_FALSE(changed == base);
        const std::size_t hash = std::hash<NegativeConversionRecipe>{}(changed);
        EXPECT_NE(hash, baseHash);
        hashes.insert(hash);
        // A copy has to equal its source and hash alike, which also shows that the changed field
        // is carried over by copying.
        NegativeConversionRecipe copy = changed;
        EXPECT_EQ(copy, changed);
        EXPECT_EQ(std::hash<NegativeConversionRecipe>{}(copy), hash);
    }
    // With 81 rows the set must hold 82 hashes. This goes further than comparing each hash with
    // the base: if two fields have the same default, adding 0.5 to one or to the other must still
    // give different hashes, which a combination that ignored field positions would not do.
    EXPECT_EQ(hashes.size(), fieldChanges().size() + 1);
}

// The recipe equality must treat the two zeros alike at every level, so the test sets them in two
// direct fields and in one inside the nested tone curve. The defaults of these fields have to be
// zero for the comparison to hold.
TEST(NegativeConversionRecipeEquality, NegativeZeroEqualsZeroAndHashesAlike)
{
    NegativeConversionRecipe a;
    NegativeConversionRecipe b;
    b.exposure = -0.0;
    b.monoMagenta = -0.0;
    b.toneCurve.parametricShadows = -0.0;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<NegativeConversionRecipe>{}(a), std::hash<NegativeConversionRecipe>{}(b));
}

// The same two members are added in opposite orders, and neither equality nor the hash may depend
// on that order.
TEST(NegativeConversionRecipeEquality, UnknownMembersCompareAsUnorderedMaps)
{
    NegativeConversionRecipe a;
    a.unknownMembers.emplace("b", RecipeUnknownValue::integer(1));
    a.unknownMembers.emplace("a", RecipeUnknownValue::string("x"));
    NegativeConversionRecipe b;
    b.unknownMembers.emplace("a", RecipeUnknownValue::string("x"));
    b.unknownMembers.emplace("b", RecipeUnknownValue::integer(1));
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<NegativeConversionRecipe>{}(a), std::hash<NegativeConversionRecipe>{}(b));

    // Assigning through the index replaces the entry, whereas emplace would leave the existing one
    // in place. The amount is still 1, so a comparison by numeric value alone would miss the
    // change.
    b.unknownMembers["b"] = RecipeUnknownValue::number(1.0);  // another case, so another value
    EXPECT_NE(a, b);
}

// Swapping keeps the same elements and the same count, so only a comparison that respects
// positions can tell the recipes apart. The edited recipe has to supply at least two spots and two
// mask layers, with the first two of each being different.
TEST(NegativeConversionRecipeEquality, ListsCompareElementByElementInOrder)
{
    const NegativeConversionRecipe edited = recipetest::fullyEditedRecipe();
    NegativeConversionRecipe reordered = edited;
    std::swap(reordered.spots[0], reordered.spots[1]);
    EXPECT_NE(reordered, edited);
    // Restoring the original first undoes the swapped spots, so the second check depends on the
    // mask layers alone.
    reordered = edited;
    std::swap(reordered.maskLayers[0], reordered.maskLayers[1]);
    EXPECT_NE(reordered, edited);
}
