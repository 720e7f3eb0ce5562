// The scene-class tables (their tokens are stored in recipes), their lookups, and the families,
// unlabelled and object classes derived from them.

#include <gtest/gtest.h>

#include <map>

#include "app/scene/ClassFamilyTable.h"
#include "app/scene/RVSemanticMask.h"

namespace quessel {
namespace {

using brisane::MaskKind;
using RVSemanticMask::SceneClass;

// Vectors compare in order and a SceneClass compares with all its fields, so a moved entry, a
// changed display name or a changed id fails here as well as a renamed token.
TEST(SceneClassTables, HoldEveryClassInDisplayOrder)
{
    // Tokens are stored recipe format: a renamed or reordered token breaks stored masks.
    const std::map<MaskKind, std::vector<SceneClass>> expected = {
        {MaskKind::land,
         {{"mountain", "Mountain", {192}},
          {"rock", "Rock", {198}},
          {"dirt", "Dirt", {194}},
          {"sand", "Sand", {154}},
          {"gravel", "Gravel", {125}},
          {"snow", "Snow", {159}}}},
        {MaskKind::water, {{"sea", "Sea", {155}}, {"river", "River", {148}}, {"water", "Other water", {178}}}},
        {MaskKind::vegetation,
         {{"tree", "Trees", {184}},
          {"grass", "Grass", {193}},
          {"flower", "Flowers", {119}},
          {"potted-plant", "Potted Plants", {64}}}},
        {MaskKind::buildings,
         {{"building", "Building", {197}},
          {"house", "House", {128}},
          {"roof", "Roof", {151}},
          {"wall", "Walls", {171, 175, 176, 177, 199}},
          {"window", "Windows", {180, 181}},
          {"door", "Doors", {112}},
          {"fence", "Fence", {185}},
          {"bridge", "Bridge", {95}},
          {"stairs", "Stairs", {161}},
          {"tent", "Tent", {166}},
          {"road", "Road", {149}},
          {"pavement", "Pavement", {191}},
          {"railroad", "Railroad", {147}},
          {"platform", "Platform", {144}}}},
    };
    // Runs over every mask kind and not just the four listed above, so a kind without an entry,
    // such as sky or subject, must give an empty list.
    for (MaskKind kind : brisane::everyMaskKind) {
        const auto found = expected.find(kind);
        EXPECT_EQ(RVSemanticMask::sceneClasses(kind), found == expected.end() ? std::vector<SceneClass>{} : found->second)
            << toString(kind);
    }
}

TEST(SceneClassTables, NoClassIDIsListedTwice)
{
    // Declared outside the loops, so an id is counted across all kinds: one listed under both land
    // and water would reach 2 and fail. Such an id would have no single family.
    std::map<SceneClassID, int> seen;
    for (MaskKind kind : brisane::everyMaskKind)
        for (const SceneClass& sceneClass : RVSemanticMask::sceneClasses(kind))
            for (SceneClassID id : sceneClass.classIDs) {
                EXPECT_TRUE(isModelClassID(id)) << id;
                EXPECT_EQ(++seen[id], 1) << id;
            }
}

TEST(SceneClassTables, AllTokensInTableOrder)
{
    EXPECT_EQ(RVSemanticMask::allTokens(MaskKind::buildings),
              (std::vector<std::string>{"building", "house", "roof", "wall", "window", "door", "fence", "bridge",
                                        "stairs", "tent", "road", "pavement", "railroad", "platform"}));
    EXPECT_EQ(RVSemanticMask::allTokens(MaskKind::water), (std::vector<std::string>{"sea", "river", "water"}));
    // Sky and subject have no table, so they have no tokens either.
    EXPECT_TRUE(RVSemanticMask::allTokens(MaskKind::sky).empty());
    EXPECT_TRUE(RVSemanticMask::allTokens(MaskKind::subject).empty());
}

TEST(SceneClassTables, ClassIDsForTokens)
{
    // Tokens match exactly and only within the given kind, and the result is a set. Wall gives
    // five ids and window two, so the pair gives seven in either order; a repeated, unknown or
    // foreign token adds none.
    const struct {
        const char* name;
        std::vector<std::string> tokens;
        MaskKind kind;
        SceneClassIDSet ids;
    } cases[] = {
        {"wall and window", {"wall", "window"}, MaskKind::buildings, {171, 175, 176, 177, 180, 181, 199}},
        {"a repeated token counts once", {"wall", "wall"}, MaskKind::buildings, {171, 175, 176, 177, 199}},
        {"order does not matter", {"window", "wall"}, MaskKind::buildings, {171, 175, 176, 177, 180, 181, 199}},
        {"a token of another kind", {"sea"}, MaskKind::land, {}},
        {"water belongs to the water kind only", {"water"}, MaskKind::land, {}},
        {"water in its own kind", {"water"}, MaskKind::water, {178}},
        {"case matters", {"Sea", "SEA"}, MaskKind::water, {}},
        {"unknown tokens add nothing", {"sand", "lava"}, MaskKind::land, {154}},
        {"a kind without a table", {"sky"}, MaskKind::sky, {}},
        {"no tokens", {}, MaskKind::vegetation, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RVSemanticMask::classIDsForTokens(c.tokens, c.kind), c.ids) << c.name;
}

TEST(SceneClassTables, UnknownTokensAreDistinctAndInByteOrder)
{
    // The result is sorted by byte value, not by input order or by a language's alphabet.
    // Upper-case letters come before lower-case ones, so "Z" precedes "clouds"; after "potted" the
    // bytes of '-', '_' and 'p' are 45, 95 and 112, which gives the order of the last case.
    const struct {
        const char* name;
        std::vector<std::string> tokens;
        MaskKind kind;
        std::vector<std::string> unknown;
    } cases[] = {
        {"exact case, duplicates removed", {"sea", "Sea", "Sea", "river"}, MaskKind::water, {"Sea"}},
        {"all known", {"river", "sea"}, MaskKind::water, {}},
        {"no tokens", {}, MaskKind::land, {}},
        {"a kind without a table: every token, upper case first",
         {"sky", "Sky", "clouds", "sky", "Z"},
         MaskKind::sky,
         {"Sky", "Z", "clouds", "sky"}},
        {"a token of another kind", {"tree", "sand"}, MaskKind::land, {"tree"}},
        {"plain byte order puts '-' before letters", {"potted-plant", "potted_plant", "pottedplant"},
         MaskKind::land, {"potted-plant", "potted_plant", "pottedplant"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RVSemanticMask::unknownTokens(c.tokens, c.kind), c.unknown) << c.name;
}

TEST(SceneClassTables, TablesAreHandedOutWithoutCopies)
{
    // Equal addresses mean that both calls return the same table, so a caller can keep a reference
    // to it.
    EXPECT_EQ(&RVSemanticMask::sceneClasses(MaskKind::land), &RVSemanticMask::sceneClasses(MaskKind::land));
    const SceneClass tree{"tree", "Trees", {184}};
    // A separately built class with equal fields must hash like the one in the table. The next
    // check shows that the display name counts for equality, so "Tree" and "Trees" differ.
    EXPECT_EQ(std::hash<SceneClass>{}(tree), std::hash<SceneClass>{}(RVSemanticMask::sceneClasses(MaskKind::vegetation)[0]));
    EXPECT_NE(tree, (SceneClass{"tree", "Tree", {184}}));
}

// The family of every id 0…200 as the families are listed beside the result types, independently
// of the scene-class tables the implementation derives them from.
TEST(ClassFamilyTable, GivesEveryModelClassItsFamily)
{
    // Sky's 187 is listed here although the sky kind has no scene-class table, so the family table
    // must take it from elsewhere than the per-kind tables.
    const std::map<RVSceneFamily, std::vector<SceneClassID>> named = {
        {RVSceneFamily::sky, {187}},
        {RVSceneFamily::land, {125, 154, 159, 192, 194, 198}},
        {RVSceneFamily::water, {148, 155, 178}},
        {RVSceneFamily::vegetation, {64, 119, 184, 193}},
        {RVSceneFamily::builtEnvironment,
         {95, 112, 128, 144, 147, 149, 151, 161, 166, 171, 175, 176, 177, 180, 181, 185, 191, 197, 199}},
    };
    std::array<RVSceneFamily, sceneClassCount> expected;
    // Sets every id to other first, so the ids not named above are checked too: a class that
    // slipped into a named family would fail.
    expected.fill(RVSceneFamily::other);
    for (const auto& [family, ids] : named)
        for (SceneClassID id : ids)
            expected[std::size_t(id)] = family;
    const auto table = RVSceneFamilyRefinement::classFamilyTable();
    for (SceneClassID id = 0; id <= maximumSceneClassID; ++id)
        EXPECT_EQ(table[std::size_t(id)], expected[std::size_t(id)]) << id;
}

TEST(ClassFamilyTable, IdsOutsideTheModelRangeAreOther)
{
    const auto table = RVSceneFamilyRefinement::classFamilyTable();
    // These ids lie outside the table, so the lookup has to test the range before it indexes.
    for (SceneClassID id : {-1, -7, 201, 5000})
        EXPECT_EQ(RVSceneFamilyRefinement::familyOf(id, table), RVSceneFamily::other) << id;
    // Shows the byte stored for a family: 187 is sky and gives 1, 159 is land and gives 2, 191 is
    // built environment and gives 5. No class, an id past the range and the unnamed class 5 all
    // give 0, the value of other.
    EXPECT_EQ(RVSceneFamilyRefinement::familyMap(std::vector<SceneClassID>{-1, 187, 191, 159, 201, 5}, table),
              (std::vector<std::uint8_t>{0, 1, 5, 2, 0, 0}));
}

TEST(ClassFamilyTable, ReportsNoConflictWithTheShippedTables)
{
    int conflicts = 0;
    // The callback receives an id and a family for each conflict found while the table is built.
    // It is optional, as the other tests call the function without it.
    RVSceneFamilyRefinement::classFamilyTable([&](SceneClassID, RVSceneFamily) { ++conflicts; });
    EXPECT_EQ(conflicts, 0);
}

TEST(UnlabelledClasses, Are68IdsBuiltOnce)
{
    const auto& ids = RVSceneFamilyRefinement::unlabelledClassIDs();
    // The count catches an id added or lost anywhere in the set, while the samples below only show
    // which side single ids fall on.
    EXPECT_EQ(ids.size(), 68u);
    // The same address on a second call shows that the set is kept and not rebuilt.
    EXPECT_EQ(&ids, &RVSceneFamilyRefinement::unlabelledClassIDs());
    for (SceneClassID id : {0, 12, 183, 146})
        EXPECT_TRUE(ids.contains(id)) << id;
    for (SceneClassID id : {1, 16, 184, 187, 200})
        EXPECT_FALSE(ids.contains(id)) << id;
}

TEST(UnlabelledClasses, UnassignedAndObjectClasses)
{
    const auto table = RVSceneFamilyRefinement::classFamilyTable();
    // The two answers are not opposites: a class of a named family, such as tree, is neither. In
    // every row an object is an id whose family is other and which is not unassigned. Of the
    // negative ids only -1 means no class, so -5 counts as an object just as 201 does.
    const struct {
        SceneClassID id;
        bool unassigned;
        bool object;
    } cases[] = {
        {-1, true, false},    // no class
        {0, true, false},     // unlabelled
        {183, true, false},   // unlabelled
        {1, false, true},     // a labelled class of family other
        {16, false, true},
        {184, false, false},  // tree: a named family
        {187, false, false},  // sky
        {201, false, true},   // outside the model's range: an object
        {-5, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RVSceneFamilyRefinement::isUnassignedClass(c.id), c.unassigned) << c.id;
        EXPECT_EQ(RVSceneFamilyRefinement::isObjectClass(c.id, table), c.object) << c.id;
    }
}

TEST(UnlabelledClasses, DirtSceneClassIsTheFirstDirtToken)
{
    const auto& land = RVSemanticMask::sceneClasses(MaskKind::land);
    // The lookup goes by token in the list it is given and returns the whole entry, with its
    // display name and ids. A list without the token gives nullopt.
    EXPECT_EQ(RVSceneFamilyRefinement::dirtSceneClass(land), (SceneClass{"dirt", "Dirt", {194}}));
    const std::vector<SceneClass> withoutDirt = {{"rock", "Rock", {198}}};
    EXPECT_EQ(RVSceneFamilyRefinement::dirtSceneClass(withoutDirt), std::nullopt);
    // Two entries share the token but differ in display name, which is the only way to tell that
    // the first one was returned.
    const std::vector<SceneClass> twoDirts = {{"dirt", "Mud", {1}}, {"dirt", "Dirt", {194}}};
    EXPECT_EQ(RVSceneFamilyRefinement::dirtSceneClass(twoDirts)->displayName, "Mud");
}

}  // namespace
}  // namespace quessel
