/*
 * Checks the operations that derive one recipe from another: pasting adjustments, preparing or
 * resetting for a new analysis, and choosing the mask groups that are valid. Each operation
 * returns its result and leaves the recipe it is called on unchanged, so the tests build an
 * expected recipe and compare it whole. For a paste, the object is the target and the argument is
 * the copied recipe. The rules with many cases are tables of rows, each row run on freshly built
 * recipes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Brisane/model/NegativeConversionRecipe.h"
#include "RecipeTestSupport.h"

using namespace brisane;

namespace {

// Lets a table row build a layer in a single expression: it starts from a default layer, and the
// callback sets just the fields that matter to the row.
MaskLayer layerWith(std::function<void(MaskLayer&)> change)
{
    MaskLayer layer;
    change(layer);
    return layer;
}

}  // namespace

// --- paste ---

TEST(RecipePaste, TargetKeepsItsImageAndTakesTheCopiedAdjustments)
{
    // The fully edited fixture is pasted onto a nearly default target, so a field taken from the
    // wrong side normally shows as a difference.
    const NegativeConversionRecipe copied = recipetest::fullyEditedRecipe();
    NegativeConversionRecipe target;
    target.unknownMembers["targetOwn"] = RecipeUnknownValue::boolean(true);

    const NegativeConversionRecipe result = target.applyingSettings(copied);

    // From the target.
    EXPECT_EQ(result.algorithmVersion, target.algorithmVersion);
    EXPECT_EQ(result.conversionStage, target.conversionStage);
    EXPECT_EQ(result.filmBaseSample, target.filmBaseSample);
    EXPECT_EQ(result.qsInputSource, target.qsInputSource);
    EXPECT_EQ(result.qsResolvedInputSource, target.qsResolvedInputSource);
    EXPECT_EQ(result.qsAnalysisVersion, target.qsAnalysisVersion);
    EXPECT_EQ(result.qsFilmTypeDetection, target.qsFilmTypeDetection);
    // Literal values are used for the geometry and lists so that the check also pins what an
    // untouched target holds.
    EXPECT_EQ(result.rotationDegrees, 0);
    EXPECT_FALSE(result.mirrored);
    EXPECT_FALSE(result.cropRect);
    EXPECT_EQ(result.straightenDegrees, 0);
    EXPECT_TRUE(result.spots.empty());
    EXPECT_TRUE(result.maskLayers.empty());
    EXPECT_TRUE(result.maskCompounds.empty());
    EXPECT_EQ(result.unknownMembers, target.unknownMembers);

    // Everything else from the copied recipe: set those fields back to the target's and the two
    // recipes must agree.
    NegativeConversionRecipe expected = copied;
    expected.algorithmVersion = target.algorithmVersion;
    expected.conversionStage = target.conversionStage;
    expected.filmBaseSample = target.filmBaseSample;
    expected.qsInputSource = target.qsInputSource;
    expected.qsResolvedInputSource = target.qsResolvedInputSource;
    expected.qsAnalysisVersion = target.qsAnalysisVersion;
    expected.qsFilmTypeDetection = target.qsFilmTypeDetection;
    expected.rotationDegrees = target.rotationDegrees;
    expected.mirrored = target.mirrored;
    expected.cropRect = target.cropRect;
    expected.straightenDegrees = target.straightenDegrees;
    expected.spots = target.spots;
    expected.maskLayers = target.maskLayers;
    expected.maskCompounds = target.maskCompounds;
    expected.unknownMembers = target.unknownMembers;
    // Comparing whole recipes also covers fields not named above. A new field that should stay
    // with the target needs a line in both lists; without one, this check expects it to come from
    // the copied recipe.
    EXPECT_EQ(result, expected);
    EXPECT_EQ(result.filmType, FilmType::colorNegative);
    EXPECT_EQ(result.qsConversionProfileVersion, "qs-profile-v4");
    EXPECT_EQ(result.toneCurve, copied.toneCurve);
    // The default is false, so true here can only have come from the copied recipe.
    EXPECT_TRUE(result.denoiseChromaOnly);
}

// Unreadable groups follow the same rule as readable ones and stay with the target. The two sides
// hold different values to tell them apart, and the exposure shows that the rest of the paste
// still took place.
TEST(RecipePaste, TargetKeepsItsOwnUnreadableMaskGroups)
{
    NegativeConversionRecipe target;
    target.unreadableMaskCompounds = RecipeUnknownValue::string("groups of a later version");
    NegativeConversionRecipe copied;
    copied.unreadableMaskCompounds = RecipeUnknownValue::integer(1);
    copied.exposure = 1.0;
    const NegativeConversionRecipe result = target.applyingSettings(copied);
    EXPECT_EQ(result.unreadableMaskCompounds, target.unreadableMaskCompounds);
    EXPECT_EQ(result.exposure, 1.0);
}

// One row of the presence and dehaze tables. An empty version means that the recipe has none.
struct VersionRuleRow {
    const char* name;
    std::optional<std::string> targetVersion;
    std::optional<std::string> copiedVersion;
    std::vector<MaskLayer> targetLayers;
    bool keepsTarget;  // the target's version with the global amounts 0
};

// Paste keeps the target's layers, so their version may have to stay as well. That happens when
// the target is "presence-v1", the copied version is different or missing, and at least one target
// layer has a finite, non-zero texture or clarity. The global texture and clarity then become 0.
// In any other case the copied version and amounts are taken together.
TEST(RecipePaste, PresenceRule)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    auto texture = [](double v) { return layerWith([v](MaskLayer& l) { l.texture = v; }); };
    auto clarity = [](double v) { return layerWith([v](MaskLayer& l) { l.clarity = v; }); };
    // NaN and infinity both compare as unequal to zero, so a test for non-zero alone would count
    // those layers as in use; the amount must also be finite. Negative zero equals zero and does
    // not count, while -0.1 does.
    const std::vector<VersionRuleRow> rows = {
        {"layer texture in use, copied without version", "presence-v1", std::nullopt, {texture(0.3)}, true},
        {"layer clarity in use, copied other version", "presence-v1", "presence-v2", {clarity(-0.1)}, true},
        {"first layer unused, second in use", "presence-v1", std::nullopt, {texture(0), clarity(0.2)}, true},
        {"no layers", "presence-v1", std::nullopt, {}, false},
        {"layers at zero", "presence-v1", std::nullopt, {texture(0), clarity(-0.0)}, false},
        {"layer NaN", "presence-v1", std::nullopt, {texture(nan)}, false},
        {"layer infinite", "presence-v1", std::nullopt, {clarity(infinity)}, false},
        {"copied also presence-v1", "presence-v1", "presence-v1", {texture(0.3)}, false},
        {"target without version", std::nullopt, std::nullopt, {texture(0.3)}, false},
        {"target other version", "presence-v2", std::nullopt, {texture(0.3)}, false},
    };
    for (const VersionRuleRow& row : rows) {
        SCOPED_TRACE(row.name);
        NegativeConversionRecipe target;
        target.presenceAlgorithmVersion = row.targetVersion;
        // The target, the copied recipe and the zeroed result use different amounts: 0.9, 0.5 and
        // 0 for texture. A wrong result therefore shows which side it came from.
        target.texture = 0.9;
        target.clarity = 0.8;
        target.maskLayers = row.targetLayers;
        NegativeConversionRecipe copied;
        copied.presenceAlgorithmVersion = row.copiedVersion;
        copied.texture = 0.5;
        copied.clarity = 0.25;
        copied.dehaze = 0.125;

        const NegativeConversionRecipe result = target.applyingSettings(copied);
        if (row.keepsTarget) {
            EXPECT_EQ(result.presenceAlgorithmVersion, row.targetVersion);
            // Neither 0.9 from the target nor 0.5 from the copied recipe survives, since the
            // copied amount was set under a different version than the one kept.
            EXPECT_EQ(result.texture, 0.0);
            EXPECT_EQ(result.clarity, 0.0);
        } else {
            EXPECT_EQ(result.presenceAlgorithmVersion, row.copiedVersion);
            EXPECT_EQ(result.texture, 0.5);
            EXPECT_EQ(result.clarity, 0.25);
        }
        EXPECT_EQ(result.dehaze, 0.125);  // the dehaze rule is independent
    }
}

// This has the shape of the presence rule but accepts two versions. The target may be "dehaze-v1"
// or "dehaze-v2", and a copied recipe with either of them wins even if the two differ: "dehaze-v1"
// pasted over "dehaze-v2" gives "dehaze-v1". Paste does no upgrade; that happens when JSON is
// read.
TEST(RecipePaste, DehazeRule)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto dehaze = [](double v) { return layerWith([v](MaskLayer& l) { l.dehaze = v; }); };
    // The last row has a layer with texture but no dehaze. It must not trigger this rule, which
    // looks at the layers' dehaze amounts alone.
    const std::vector<VersionRuleRow> rows = {
        {"first version target, other copied", "dehaze-v1", "dehaze-v9", {dehaze(-0.2)}, true},
        {"second version target, none copied", "dehaze-v2", std::nullopt, {dehaze(0.4)}, true},
        {"copied second version", "dehaze-v1", "dehaze-v2", {dehaze(-0.2)}, false},
        {"copied first version", "dehaze-v2", "dehaze-v1", {dehaze(-0.2)}, false},
        {"layer NaN", "dehaze-v1", std::nullopt, {dehaze(nan)}, false},
        {"layer zero", "dehaze-v2", std::nullopt, {dehaze(0)}, false},
        {"target unknown version", "dehaze-v3", std::nullopt, {dehaze(0.4)}, false},
        {"presence alone does not count", "dehaze-v2", std::nullopt,
         {layerWith([](MaskLayer& l) { l.texture = 0.5; })}, false},
    };
    for (const VersionRuleRow& row : rows) {
        SCOPED_TRACE(row.name);
        NegativeConversionRecipe target;
        target.dehazeAlgorithmVersion = row.targetVersion;
        target.dehaze = 0.9;
        target.maskLayers = row.targetLayers;
        NegativeConversionRecipe copied;
        copied.dehazeAlgorithmVersion = row.copiedVersion;
        copied.dehaze = 0.5;
        copied.texture = 0.25;

        const NegativeConversionRecipe result = target.applyingSettings(copied);
        if (row.keepsTarget) {
            EXPECT_EQ(result.dehazeAlgorithmVersion, row.targetVersion);
            EXPECT_EQ(result.dehaze, 0.0);
        } else {
            EXPECT_EQ(result.dehazeAlgorithmVersion, row.copiedVersion);
            EXPECT_EQ(result.dehaze, 0.5);
        }
        EXPECT_EQ(result.texture, 0.25);  // the presence rule is independent
    }
}

// --- reanalysis ---

TEST(RecipeReanalysis, PreparingClearsOnlyTheAnalysisRecord)
{
    const NegativeConversionRecipe recipe = recipetest::fullyEditedRecipe();
    const NegativeConversionRecipe prepared = recipe.qsPreparingForReanalysis();
    EXPECT_FALSE(prepared.qsResolvedInputSource);
    EXPECT_FALSE(prepared.qsAnalysisVersion);
    EXPECT_FALSE(prepared.qsFilmTypeDetection);
    // Expected starts as a full copy and loses just three optional fields, so an edit, mask or
    // unknown member that went missing during preparation would be noticed.
    NegativeConversionRecipe expected = recipe;
    expected.qsResolvedInputSource.reset();
    expected.qsAnalysisVersion.reset();
    expected.qsFilmTypeDetection.reset();
    EXPECT_EQ(prepared, expected);
    // This version belongs to the chosen conversion profile, not to the analysis result, so it
    // stays although its name resembles the cleared fields.
    EXPECT_EQ(prepared.qsConversionProfileVersion, "qs-profile-v4");
    EXPECT_EQ(prepared.unknownMembers, recipe.unknownMembers);
}

TEST(RecipeReanalysis, ResettingKeepsTheNineAnalysisChoicesOnly)
{
    NegativeConversionRecipe recipe = recipetest::fullyEditedRecipe();
    // The fixture is given an unreadable group value so that the check further down shows it being
    // cleared, not merely absent from the start.
    recipe.unreadableMaskCompounds = RecipeUnknownValue::string("groups");
    const NegativeConversionRecipe reset = recipe.qsResettingEditsForReanalysis();

    // Expected starts as a new recipe, so anything not assigned below must be back at its default,
    // including the three analysis record fields. The literals repeat values from the fixture and
    // must change with it.
    NegativeConversionRecipe expected;
    // The fixture's older version differs from the default "log-density-v4", which proves that it
    // is kept and not stamped anew.
    expected.algorithmVersion = "log-density-v3";
    expected.conversionStage = ConversionStage::identity;
    expected.filmType = FilmType::colorNegative;
    expected.filmBaseSample = recipe.filmBaseSample;
    expected.qsInputSource = QSInputSource::cameraRaw;
    expected.qsConversionProfile = QSConversionProfile::warmLab;
    expected.qsConversionProfileVersion = "qs-profile-v4";
    expected.qsPreSaturation = 1.25;
    expected.qsAnalysisEdgeExclusion = 0.05;
    EXPECT_EQ(reset, expected);
    EXPECT_TRUE(reset.unknownMembers.empty());
    EXPECT_FALSE(reset.unreadableMaskCompounds);
    // The fixture has this flag on. Reset returns it to the false of a new recipe, not to the true
    // that a missing JSON key would give.
    EXPECT_FALSE(reset.denoiseChromaOnly);
}

// --- resolved mask groups ---

namespace {

// A run of default layers addressed by position. The cases need each new layer to have its own id,
// because a repeated id makes a group invalid.
struct Layers {
    std::vector<MaskLayer> list;
    explicit Layers(int count)
    {
        for (int index = 0; index < count; ++index)
            list.emplace_back();
    }
    // Returns the layer's current id, so a row that changes an id sees the new one from then on.
    // The index must be below the count given at construction.
    Uuid operator[](int index) const { return list[index].id; }
};

// Without the second argument the group counts as shown. Passing a list, even an empty one, marks
// it as hidden; the list holds the members that were enabled before hiding.
MaskCompound group(std::vector<Uuid> members, std::optional<std::vector<Uuid>> hidden = std::nullopt)
{
    MaskCompound compound;
    compound.memberLayerIDs = std::move(members);
    compound.enabledMemberLayerIDsBeforeHide = std::move(hidden);
    return compound;
}

// Keeps the order of the groups, so comparing the ids also checks the order of the result.
std::vector<Uuid> idsOf(const std::vector<MaskCompound>& compounds)
{
    std::vector<Uuid> ids;
    for (const MaskCompound& compound : compounds)
        ids.push_back(compound.id);
    return ids;
}

}  // namespace

// A group resolves when it has format version 1, at least two members that are neighbouring layers
// in ascending order, unique ids, and a hidden list that agrees with the layers. Each failing row
// breaks one of these rules and must give an empty result, not an error.
TEST(ResolvedMaskCompounds, SingleGroupCases)
{
    struct Row {
        const char* name;
        std::function<MaskCompound(Layers&)> make;  // may change the layers too
        bool resolved;
    };
    const std::vector<Row> rows = {
        {"two adjacent layers", [](Layers& l) { return group({l[1], l[2]}); }, true},
        {"three adjacent layers", [](Layers& l) { return group({l[0], l[1], l[2]}); }, true},
        {"not adjacent", [](Layers& l) { return group({l[2], l[4]}); }, false},
        {"descending", [](Layers& l) { return group({l[3], l[2]}); }, false},
        {"one member", [](Layers& l) { return group({l[1]}); }, false},
        {"no members", [](Layers&) { return group({}); }, false},
        {"member twice", [](Layers& l) { return group({l[1], l[1]}); }, false},
        {"format version 2",
         [](Layers& l) {
             MaskCompound c = group({l[1], l[2]});
             c.formatVersion = 2;
             return c;
         },
         false},
        {"member is not a layer", [](Layers& l) { return group({l[1], Uuid::random()}); }, false},
        {"group id is a layer id",
         [](Layers& l) {
             MaskCompound c = group({l[1], l[2]});
             // Groups and layers share one space of ids, so a group may not carry the id of a
             // layer, even of one outside the group.
             c.id = l[5];
             return c;
         },
         false},
        {"member layer id repeated in the layers",
         [](Layers& l) {
             // Two layers now carry the id of member 2, so it no longer points to a single layer.
             // The group itself is unchanged and would otherwise resolve.
             l.list[4].id = l[2];
             return group({l[1], l[2]});
         },
         false},
        {"hidden with all members disabled",
         [](Layers& l) {
             l.list[1].enabled = false;
             l.list[2].enabled = false;
             // The hidden list may name a subset of the members: layer 1 was already off before
             // hiding, so layer 2 alone is listed.
             return group({l[1], l[2]}, std::vector<Uuid>{l[2]});
         },
         true},
        {"hidden with an empty list",
         [](Layers& l) {
             l.list[1].enabled = false;
             l.list[2].enabled = false;
             return group({l[1], l[2]}, std::vector<Uuid>{});
         },
         true},
        {"hidden with a member enabled",
         [](Layers& l) {
             // Layer 2 keeps its default enabled state, which contradicts a hidden group, where
             // each member must be disabled.
             l.list[1].enabled = false;
             return group({l[1], l[2]}, std::vector<Uuid>{l[1]});
         },
         false},
        {"hidden list names a non-member",
         [](Layers& l) {
             l.list[1].enabled = false;
             l.list[2].enabled = false;
             return group({l[1], l[2]}, std::vector<Uuid>{l[3]});
         },
         false},
        {"hidden list names a member twice",
         [](Layers& l) {
             l.list[1].enabled = false;
             l.list[2].enabled = false;
             return group({l[1], l[2]}, std::vector<Uuid>{l[1], l[1]});
         },
         false},
        {"shown group with disabled layers", [](Layers& l) {
             // Without a hidden list the enabled state of the members does not matter, so a partly
             // disabled group is still valid.
             l.list[1].enabled = false;
             return group({l[1], l[2]});
         },
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Layers layers(6);
        // The row must run before the layers are copied into the recipe, because it may disable
        // layers or change their ids.
        MaskCompound compound = row.make(layers);
        NegativeConversionRecipe recipe;
        recipe.maskLayers = layers.list;
        recipe.maskCompounds = {compound};
        const std::vector<MaskCompound> resolved = recipe.resolvedMaskCompounds();
        if (row.resolved) {
            ASSERT_EQ(resolved.size(), 1u);
            EXPECT_EQ(resolved[0], compound);
        } else {
            EXPECT_TRUE(resolved.empty());
        }
    }
}

TEST(ResolvedMaskCompounds, NoGroupsResolveToNone)
{
    NegativeConversionRecipe recipe;
    recipe.maskLayers = Layers(3).list;
    EXPECT_TRUE(recipe.resolvedMaskCompounds().empty());
}

TEST(ResolvedMaskCompounds, GroupsSharingALayerAreBothDroppedAndOthersKeptInStoredOrder)
{
    Layers layers(8);
    const MaskCompound last = group({layers[6], layers[7]});
    const MaskCompound sharesLow = group({layers[4], layers[5]});
    const MaskCompound sharesHigh = group({layers[5], layers[6]});  // shares 5 and 6
    const MaskCompound first = group({layers[0], layers[1]});
    NegativeConversionRecipe recipe;
    recipe.maskLayers = layers.list;
    // Both groups claim layer 5, and neither wins by coming first. Group "last" also overlaps
    // "sharesHigh" but is left out of this list.
    recipe.maskCompounds = {first, sharesLow, sharesHigh};
    EXPECT_EQ(idsOf(recipe.resolvedMaskCompounds()), std::vector<Uuid>{first.id});

    // Stored order, not layer order.
    const MaskCompound middle = group({layers[2], layers[3]});
    recipe.maskCompounds = {middle, first};
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ(idsOf(recipe.resolvedMaskCompounds()), (std::vector<Uuid>{middle.id, first.id}));

    // A candidate sharing with a rejected group is still resolved.
    MaskCompound rejected = group({layers[0], layers[1]});
    // Groups are checked one by one before overlaps are looked for. The rejected group covers the
    // same layers 0 and 1 as "first", but since it has already dropped out it does not take
    // "first" with it.
    rejected.formatVersion = 2;
    recipe.maskCompounds = {rejected, first, last};
    EXPECT_EQ(idsOf(recipe.resolvedMaskCompounds()), (std::vector<Uuid>{first.id, last.id}));
}

TEST(ResolvedMaskCompounds, GroupIdentityConflictsRejectTheGroupsInvolved)
{
    Layers layers(6);
    NegativeConversionRecipe recipe;
    recipe.maskLayers = layers.list;

    // The same id twice: both rejected.
    MaskCompound a = group({layers[0], layers[1]});
    MaskCompound b = group({layers[3], layers[4]});
    // The two groups use separate layers, so the shared id is the only conflict between them.
    b.id = a.id;
    recipe.maskCompounds = {a, b};
    EXPECT_TRUE(recipe.resolvedMaskCompounds().empty());

    // A group named as a member of another: the named one is rejected for being a member, the
    // naming one for having a group as member.
    MaskCompound inner = group({layers[0], layers[1]});
    // The inner group would resolve on its own, with layers 0 and 1 side by side. Being named here
    // is what rejects it, while "other" shows that unrelated groups are not affected.
    MaskCompound outer = group({inner.id, layers[2]});
    const MaskCompound other = group({layers[4], layers[5]});
    recipe.maskCompounds = {inner, outer, other};
    EXPECT_EQ(idsOf(recipe.resolvedMaskCompounds()), std::vector<Uuid>{other.id});
}
