/*
 * Pins the fixed rules of the mask and effect models: how region lists are put in order, which
 * version strings are accepted, which tuning candidates are selected and how mask kinds map to
 * text. Versions are passed as optional strings, so an absent version is tested beside wrong ones.
 * Most tests are tables of inputs and expected answers, and the cases share no changing state, so
 * they can run in any order. Several strings and numbers are repeated here as literals on purpose,
 * so that changing one in the headers makes a test fail.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Brisane/model/DehazeSemantics.h"
#include "Brisane/model/MaskCombineMode.h"
#include "Brisane/model/MaskKind.h"
#include "Brisane/model/PersonRegionSemantics.h"
#include "Brisane/model/PresenceSemantics.h"
#include "Brisane/model/SemanticMaskSemantics.h"

using namespace brisane;

namespace {
using P = PersonRegion;
// Stands for a record that carries no version at all; the supports checks below expect it to be
// refused.
const std::optional<std::string> none;
// Makes an owning optional string from a view, the form in which supports and restamped are given
// their versions here.
std::optional<std::string> text(std::string_view value)
{
    return std::string(value);
}
}  // namespace

TEST(PersonRegionSemantics, CanonicalRegions)
{
    struct Row {
        std::string name;
        std::vector<PersonRegion> input, expected;
    };
    // Two rules are at work. Repeats are removed and the rest sorted into declaration order, so
    // clothes, hair, hair becomes hair, clothes. If entirePerson appears at any position, the
    // whole list becomes empty, whatever else was asked for.
    const std::vector<Row> rows = {
        {"repeats dropped, declaration order", {P::clothes, P::hair, P::hair}, {P::hair, P::clothes}},
        {"entire person gives none", {P::lips, P::entirePerson}, {}},
        {"entire person in the middle", {P::hair, P::entirePerson, P::lips}, {}},
        {"empty", {}, {}},
        {"reversed full list",
         {P::clothes, P::teeth, P::lips, P::irisAndPupil, P::eyeSclera, P::eyebrows, P::facialHair, P::hair,
          P::bodySkin, P::facialSkin},
         {P::facialSkin, P::bodySkin, P::hair, P::facialHair, P::eyebrows, P::eyeSclera, P::irisAndPupil, P::lips,
          P::teeth, P::clothes}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(PersonRegionSemantics::canonicalRegions(row.input), row.expected) << row.name;
}

TEST(PersonRegionSemantics, Supports)
{
    const auto model = text(PersonRegionSemantics::modelVersion);
    EXPECT_TRUE(PersonRegionSemantics::supports({P::hair}, model));
    EXPECT_TRUE(PersonRegionSemantics::supports({P::clothes, P::bodySkin, P::facialSkin, P::hair}, model));
    // One region outside the delivered set refuses the whole request, even though hair alone is
    // accepted above.
    EXPECT_FALSE(PersonRegionSemantics::supports({P::hair, P::lips}, model)) << "lips are not delivered";
    // Agrees with canonicalRegions, which turns this list into an empty one; an empty list is
    // refused on the next line as well.
    EXPECT_FALSE(PersonRegionSemantics::supports({P::entirePerson}, model)) << "no regions";
    EXPECT_FALSE(PersonRegionSemantics::supports({}, model));
    EXPECT_FALSE(PersonRegionSemantics::supports({P::hair}, none));
    EXPECT_FALSE(PersonRegionSemantics::supports({P::hair}, text("mediapipe-selfie-multiclass-v0")));
    // The checks above take the version from the constant itself and would still pass if it
    // changed. The literal makes such a change visible.
    EXPECT_EQ(PersonRegionSemantics::modelVersion,
              "mediapipe-selfie-multiclass-256-fp32-context20-vision-intersection-v1");
}

TEST(SemanticMaskSemantics, Supports)
{
    const auto person = text(SemanticMaskSemantics::personVersion);
    const auto object = text(SemanticMaskSemantics::objectVersion);
    EXPECT_TRUE(SemanticMaskSemantics::supports(MaskKind::person, person));
    EXPECT_TRUE(SemanticMaskSemantics::supports(MaskKind::object, object));
    // Each kind is tied to its own version, so a string that is valid for the other kind does not
    // help.
    EXPECT_FALSE(SemanticMaskSemantics::supports(MaskKind::person, object));
    EXPECT_FALSE(SemanticMaskSemantics::supports(MaskKind::object, person));
    EXPECT_FALSE(SemanticMaskSemantics::supports(MaskKind::object, none));
    EXPECT_FALSE(SemanticMaskSemantics::supports(MaskKind::person, none));
    // Sky has no version that is accepted here, and leaving the version out does not make it
    // supported either.
    for (const auto& version : {person, object, none})
        EXPECT_FALSE(SemanticMaskSemantics::supports(MaskKind::sky, version));
    EXPECT_EQ(SemanticMaskSemantics::personVersion, "vision-person-instance-rev1-encoded-anchor-v1");
    EXPECT_EQ(SemanticMaskSemantics::objectVersion, "vision-foreground-instance-rev1-encoded-click-anchor-v1");
}

TEST(PresenceSemantics, SupportsOnlyItsOwnVersion)
{
    EXPECT_TRUE(PresenceSemantics::supports(text("presence-v1")));
    // The comparison is exact, including upper and lower case. The printed "(none)" tells the
    // absent version apart in a failure message.
    for (const auto& version : {none, text("presence-v2"), text("Presence-V1"), text("PRESENCE-V1"), text("")})
        EXPECT_FALSE(PresenceSemantics::supports(version)) << version.value_or("(none)");
}

TEST(PresenceSemantics, SelectsTheSecondCandidates)
{
    // ASSERT ends the test when a list has another length, so the reads at index 1 and 2 below
    // stay within bounds.
    ASSERT_EQ(PresenceSemantics::textureCandidates().size(), 3u);
    ASSERT_EQ(PresenceSemantics::clarityCandidates().size(), 3u);
    EXPECT_EQ(PresenceSemantics::selectedTexture(), PresenceSemantics::textureCandidates()[1]);
    EXPECT_EQ(PresenceSemantics::selectedTexture().id, "texture-b");
    EXPECT_EQ(PresenceSemantics::selectedTexture().radius, 2.0);
    EXPECT_EQ(PresenceSemantics::selectedTexture().maximumGain, 0.95);
    EXPECT_EQ(PresenceSemantics::selectedTexture().detailLimit, 0.1);
    EXPECT_EQ(PresenceSemantics::selectedClarity(), PresenceSemantics::clarityCandidates()[1]);
    // Shows that the comparison can tell candidates apart; without this, the equality above would
    // prove little.
    EXPECT_NE(PresenceSemantics::selectedClarity(), PresenceSemantics::clarityCandidates()[0]);
    EXPECT_EQ(PresenceSemantics::selectedClarity().id, "clarity-b");
    EXPECT_EQ(PresenceSemantics::selectedClarity().radius, 30.0);
    // The last candidate is not the selected one, yet its value is pinned too, so a change to it
    // cannot go unnoticed.
    EXPECT_EQ(PresenceSemantics::clarityCandidates()[2].highlightFadeEnd, 0.97);
}

TEST(DehazeSemantics, SupportsAndRestamps)
{
    EXPECT_TRUE(DehazeSemantics::supports(text("dehaze-v2")));
    EXPECT_TRUE(DehazeSemantics::supports(text("dehaze-v1")));
    for (const auto& version : {none, text("dehaze-v3"), text("Dehaze-v2"), text("")})
        EXPECT_FALSE(DehazeSemantics::supports(version)) << version.value_or("(none)");

    // Restamping lifts v1 to v2 and leaves everything else tried here alone. An absent version
    // stays absent, and the unknown v9 keeps its own name instead of being passed off as the
    // current version.
    EXPECT_EQ(DehazeSemantics::restamped(text("dehaze-v1")), text("dehaze-v2"));
    EXPECT_EQ(DehazeSemantics::restamped(text("dehaze-v2")), text("dehaze-v2"));
    EXPECT_EQ(DehazeSemantics::restamped(none), none);
    EXPECT_EQ(DehazeSemantics::restamped(text("dehaze-v9")), text("dehaze-v9"));
}

TEST(MaskKind, RawValuesNamesAndClasses)
{
    struct Row {
        MaskKind kind;
        std::string raw, name;
        bool segmentation, sceneElement;
    };
    // The row order must equal the order of everyMaskKind, because the loop compares them index by
    // index. The four scene elements come last and need segmentation as well. Display names are
    // not derived from the raw values: person shows as People and buildings as Built Environment.
    const std::vector<Row> rows = {
        {MaskKind::subject, "subject", "Subject", true, false},
        {MaskKind::background, "background", "Background", true, false},
        {MaskKind::sky, "sky", "Sky", true, false},
        {MaskKind::person, "person", "People", true, false},
        {MaskKind::object, "object", "Object", true, false},
        {MaskKind::linearGradient, "linearGradient", "Linear Gradient", false, false},
        {MaskKind::radialGradient, "radialGradient", "Radial Gradient", false, false},
        {MaskKind::brush, "brush", "Brush", false, false},
        {MaskKind::luminanceRange, "luminanceRange", "Luminance Range", false, false},
        {MaskKind::colorRange, "colorRange", "Color Range", false, false},
        {MaskKind::land, "land", "Land", true, true},
        {MaskKind::water, "water", "Water", true, true},
        {MaskKind::vegetation, "vegetation", "Vegetation", true, true},
        {MaskKind::buildings, "buildings", "Built Environment", true, true},
    };
    // Must come before the loop, which indexes everyMaskKind by row number; it also makes a newly
    // added kind fail until it gets a row.
    ASSERT_EQ(rows.size(), everyMaskKind.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        EXPECT_EQ(everyMaskKind[i], row.kind) << row.raw;
        EXPECT_EQ(toString(row.kind), row.raw);
        EXPECT_EQ(maskKindFromString(row.raw), row.kind);
        EXPECT_EQ(displayName(row.kind), row.name);
        EXPECT_EQ(needsSegmentation(row.kind), row.segmentation) << row.raw;
        EXPECT_EQ(isSceneElement(row.kind), row.sceneElement) << row.raw;
        // allMaskKinds has to be the leading part of everyMaskKind. Together with the check on its
        // last entry below, that means it stops at colorRange, the tenth row, and leaves out the
        // scene elements.
        if (i < allMaskKinds.size()) {
            EXPECT_EQ(allMaskKinds[i], row.kind);
        }
    }
    EXPECT_EQ(allMaskKinds.back(), MaskKind::colorRange);
    // Parsing is exact on raw values: a capital letter is refused, and so is "people", which
    // resembles the display name of person.
    EXPECT_FALSE(maskKindFromString("Sky"));
    EXPECT_FALSE(maskKindFromString("people"));
    EXPECT_EQ(toString(MaskCombineMode::intersect), "intersect");
    EXPECT_EQ(displayName(MaskCombineMode::subtract), "Subtract");
    EXPECT_EQ(maskCombineModeFromString("add"), MaskCombineMode::add);
    EXPECT_FALSE(maskCombineModeFromString("multiply"));
}
