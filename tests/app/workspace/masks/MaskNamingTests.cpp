// People-mask titles, position words, person-label matching and duplicate layer names.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/segmentation/SemanticInstanceAnalysis.h"
#include "app/workspace/masks/MaskNaming.h"

namespace quessel {
namespace {

using brisane::PersonRegion;
using brisane::SemanticInstanceAnchor;
using brisane::SegmentationService::SemanticMaskInstance;

// Feeds tables of people, labels and layer names to the mask-naming functions and compares the
// exact strings or indices they give. The helpers build the input from centre points: an anchor is
// made around a point, a label ties a number and optional words to an anchor, and a list of points
// becomes numbered instances. The titles of people masks depend on finding each chosen anchor
// among the labels, so the anchors there are spaced far enough apart to be told from one another.
SemanticInstanceAnchor anchorAt(double x, double y)
{
    SemanticInstanceAnchor anchor;
    // The box is centred on the point and not clipped to the frame: anchorAt(0.1, 0.1) starts at y
    // = -0.1. Its area, 0.2 by 0.4, is the 0.08 set below.
    anchor.bounds = brisane::CGRectCodable(x - 0.1, y - 0.2, 0.2, 0.4);
    anchor.centroid = {x, y};
    anchor.areaFraction = 0.08;
    return anchor;
}

PersistedPersonLabel label(const SemanticInstanceAnchor& anchor, std::int64_t ordinal,
                           std::optional<std::string> position = {}, std::optional<std::string> customName = {})
{
    return {anchor, ordinal, std::move(position), std::move(customName)};
}

std::vector<SemanticMaskInstance> instancesAt(const std::vector<std::pair<double, double>>& centroids)
{
    std::vector<SemanticMaskInstance> instances;
    // The number is the list's size before the push, so instances count from 0 in the order given.
    for (const auto& [x, y] : centroids)
        instances.push_back({static_cast<std::int64_t>(instances.size()), {}, anchorAt(x, y)});
    return instances;
}

using Positions = std::vector<std::optional<std::string>>;

// Results come back in the order of the input, not sorted by place. For two people the wider gap
// decides: 0.6 down against 0.02 across gives Upper and Lower. In the tie both gaps are 0.25, and
// those coordinates are exact in binary, so rounding cannot tip it.
TEST(MaskNaming, PositionWordsFollowTheCentroids)
{
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> centroids;
        Positions expected;
    };
    // The rows with three or more people use fixed thresholds: columns split at 0.34 and 0.66,
    // rows at 0.28 and 0.72, with the threshold itself counted as centre. So x = 0.3399 is Left
    // while 0.34 is Center, and a middle row adds no word to Left or Right.
    const Case cases[] = {
        {"nobody", {}, {}},
        {"a lone person gets no position", {{0.1, 0.1}}, {std::nullopt}},
        {"two side by side, right first", {{0.7, 0.5}, {0.3, 0.5}}, {"Right", "Left"}},
        {"two side by side, left first", {{0.3, 0.5}, {0.7, 0.5}}, {"Left", "Right"}},
        {"two stacked, lower first", {{0.5, 0.8}, {0.52, 0.2}}, {"Lower", "Upper"}},
        {"two stacked, upper first", {{0.5, 0.2}, {0.52, 0.8}}, {"Upper", "Lower"}},
        {"a tie counts as side by side", {{0.5, 0.25}, {0.75, 0.5}}, {"Left", "Right"}},
        {"three in a row", {{0.1, 0.5}, {0.5, 0.5}, {0.9, 0.5}}, {"Left", "Center", "Right"}},
        {"at the column thresholds", {{0.34, 0.5}, {0.66, 0.5}, {0.3399, 0.5}, {0.6601, 0.5}},
         {"Center", "Center", "Left", "Right"}},
        {"at the row thresholds", {{0.5, 0.28}, {0.5, 0.72}, {0.1, 0.2799}, {0.9, 0.7201}},
         {"Center", "Center", "Upper Left", "Lower Right"}},
    };
    for (const auto& test : cases) {
        const auto instances = instancesAt(test.centroids);
        EXPECT_EQ(personPositionLabel(instances), test.expected) << test.name;
    }
}

TEST(MaskNaming, PersonTitlesUseNameNumberAndPosition)
{
    const auto anchor = anchorAt(0.5, 0.5);
    struct Case {
        PersistedPersonLabel label;
        bool dashed;
        std::string expected;
    };
    // A custom name is trimmed and then replaces both number and position. One that is blank after
    // trimming counts as none, and so does an empty position.
    const Case cases[] = {
        {label(anchor, 2, "Left"), false, "Person 2, Left"},
        {label(anchor, 2, "Left"), true, "Person 2 \u2014 Left"},
        {label(anchor, 3), false, "Person 3"},
        {label(anchor, 3, ""), true, "Person 3"},
        {label(anchor, 1, "Upper Right", "  Ada\n"), false, "Ada"},
        {label(anchor, 4, "Right", "   \n"), false, "Person 4, Right"},
        {label(anchor, 4, "Right", ""), true, "Person 4 \u2014 Right"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(personTitle(test.label, test.dashed), test.expected) << test.expected;
    // numberedPersonTitle passes over the custom name, so the person named Ada is still Person 1
    // here.
    EXPECT_EQ(numberedPersonTitle(label(anchor, 1, "Left", "Ada"), false), "Person 1, Left");
}

TEST(MaskNaming, RegionNamesAreCanonicalAndJoined)
{
    struct Case {
        std::vector<PersonRegion> regions;
        bool dashed;
        std::string expected;
    };
    // Regions are named once each in a fixed order: clothes, facial skin, clothes gives Facial
    // Skin + Clothes. entirePerson cancels a region chosen beside it.
    const Case cases[] = {
        {{}, false, "Ada"},
        {{PersonRegion::hair}, false, "Ada: Hair"},
        {{PersonRegion::clothes, PersonRegion::facialSkin, PersonRegion::clothes}, false, "Ada: Facial Skin + Clothes"},
        {{PersonRegion::hair}, true, "Ada \u2014 Hair"},
        {{PersonRegion::hair, PersonRegion::entirePerson}, false, "Ada"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(appendingRegionNames("Ada", test.regions, test.dashed), test.expected) << test.expected;
}

TEST(MaskNaming, LabelsAreFoundExactlyThenByMatching)
{
    const auto left = anchorAt(0.2, 0.5);
    const auto right = anchorAt(0.8, 0.5);
    // Moved by 0.01, so it equals no label's anchor but is still close enough to match. Two labels
    // share `left`, and the first of them, index 1, wins in both lookups.
    auto nudged = left;
    nudged.centroid.x += 0.01;
    nudged.bounds.x += 0.01;
    const std::vector<PersistedPersonLabel> labels = {label(right, 1), label(left, 2), label(left, 3)};

    EXPECT_EQ(indexOfMatchingInstanceAnchor(left, labels), 1u);
    EXPECT_EQ(indexOfMatchingInstanceAnchor(nudged, labels), 1u);
    EXPECT_EQ(indexOfMatchingInstanceAnchor(anchorAt(0.5, 0.1), labels), std::nullopt);
    EXPECT_EQ(indexOfMatchingInstanceAnchor(left, {}), std::nullopt);
}

TEST(MaskNaming, PeopleMaskTitles)
{
    const std::vector<SemanticInstanceAnchor> anchors = {anchorAt(0.1, 0.5), anchorAt(0.3, 0.5), anchorAt(0.5, 0.5),
                                                         anchorAt(0.7, 0.5), anchorAt(0.9, 0.5)};
    // In the column of anchors[2] but 0.45 higher, with boxes that do not overlap, so no label
    // matches it.
    const auto unlabelled = anchorAt(0.5, 0.05);
    // The third label alone has no custom name, so that person appears in titles by number and
    // position.
    const std::vector<PersistedPersonLabel> labels = {
        label(anchors[0], 1, "Left", "Ada"), label(anchors[1], 2, "Center", "Ben"),
        label(anchors[2], 3, "Center"),      label(anchors[3], 4, "Right", "Cy"),
        label(anchors[4], 5, "Right", "Di")};
    const auto people = [](std::vector<SemanticInstanceAnchor> chosen, bool all,
                           std::vector<PersonRegion> regions = {}) {
        brisane::MaskComponent component(brisane::MaskKind::person);
        component.semanticAnchors = std::move(chosen);
        component.selectsAllDetectedPeople = all;
        component.personRegions = std::move(regions);
        return component;
    };
    struct Case {
        const char* name;
        brisane::MaskComponent component;
        bool dashed;
        std::string expected;
    };
    // Up to four chosen people are listed if each has a label; otherwise the title counts them, or
    // says Person for a single one. With all people selected, names appear only when each person
    // has a custom name and the list is short: three are listed, five are not. The row with five
    // repeats anchors[0] because only four labels carry a name.
    const Case cases[] = {
        {"no anchors", people({}, false), false, ""},
        {"one person", people({anchors[2]}, false), false, "Person 3, Center"},
        {"one person, dashed", people({anchors[2]}, false), true, "Person 3 \u2014 Center"},
        {"two named with a region", people({anchors[0], anchors[1]}, false, {PersonRegion::hair}), false,
         "Ada + Ben: Hair"},
        {"four", people({anchors[0], anchors[1], anchors[2], anchors[3]}, false), false,
         "Ada + Ben + Person 3, Center + Cy"},
        {"five", people(anchors, false), false, "5 People"},
        {"an unlabelled anchor", people({unlabelled}, false), false, "Person"},
        {"two with one unlabelled", people({anchors[0], unlabelled}, false), false, "2 People"},
        {"all, one unlabelled", people({anchors[0], unlabelled}, true), false, "All People"},
        {"all, everyone named", people({anchors[0], anchors[1], anchors[3]}, true), false, "Ada + Ben + Cy"},
        {"all, one of three unnamed", people({anchors[0], anchors[1], anchors[2]}, true), false, "All People"},
        {"all, five named is too many", people({anchors[0], anchors[1], anchors[3], anchors[4], anchors[0]}, true),
         false, "All People"},
        {"the whole person adds nothing", people({anchors[0]}, false, {PersonRegion::entirePerson}), false, "Ada"},
        {"all, with a region, dashed", people({unlabelled}, true, {PersonRegion::clothes}), true,
         "All People \u2014 Clothes"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(peopleMaskTitle(test.component, labels, test.dashed), test.expected) << test.name;
}

TEST(MaskNaming, DuplicateLayerNamesCountPastTakenCopies)
{
    const auto layers = [](std::vector<std::string> names) {
        std::vector<brisane::MaskLayer> result;
        for (auto& name : names)
            result.emplace_back(std::move(name));
        return result;
    };
    struct Case {
        std::vector<std::string> existing;
        std::string expected;
    };
    // The first free name in the run Sky Copy, Sky Copy 2, Sky Copy 3 is taken, so a gap is
    // filled: with Sky Copy 2 alone in use the answer is Sky Copy. Case counts, so "sky copy" does
    // not block it.
    const Case cases[] = {
        {{"Sky"}, "Sky Copy"},
        {{"Sky", "Sky Copy"}, "Sky Copy 2"},
        {{"Sky", "Sky Copy", "Sky Copy 2"}, "Sky Copy 3"},
        {{"Sky", "Sky Copy 2"}, "Sky Copy"},
        {{"Sky", "sky copy", "SKY COPY"}, "Sky Copy"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(duplicateLayerName("Sky", layers(test.existing)), test.expected) << test.expected;
}

}  // namespace
}  // namespace quessel
