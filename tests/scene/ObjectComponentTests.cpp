// Splitting a class component into groups around its solid cores.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/scene/ObjectComponents.h"

namespace quessel {
namespace {

using RVSceneFamilyRefinement::splitIntoCoreGroups;
using Indices = std::vector<std::int64_t>;

// A component on a width × height frame, made of rectangles, with uniform features unless a test
// changes them.
struct Component {
    std::int64_t width, height;
    Indices indices;
    std::vector<bool> mask;
    RVSceneImageFeatures features;

    Component(std::int64_t w, std::int64_t h)
        : width(w), height(h), mask(std::size_t(w * h), false), features(RVSceneImageFeatures::defaultRecord(w, h))
    {
        std::fill(features.logLuma.begin(), features.logLuma.end(), -1.0f);
    }
    void addRectangle(std::int64_t x0, std::int64_t y0, std::int64_t w, std::int64_t h)
    {
        for (std::int64_t y = y0; y < y0 + h; ++y)
            for (std::int64_t x = x0; x < x0 + w; ++x)
                add(x, y);
    }
    void add(std::int64_t x, std::int64_t y)
    {
        const std::int64_t p = y * width + x;
        if (!mask[std::size_t(p)]) {
            mask[std::size_t(p)] = true;
            indices.push_back(p);
        }
    }
    std::int64_t at(std::int64_t x, std::int64_t y) const { return y * width + x; }
    std::vector<Indices> split() const { return splitIntoCoreGroups(indices, mask, features, width, height); }
};

bool contains(const Indices& group, std::int64_t p) { return std::find(group.begin(), group.end(), p) != group.end(); }

TEST(SplitIntoCoreGroups, AComponentNarrowerThanThreePixelsHasNoCore)
{
    Component c(60, 40);
    c.addRectangle(5, 5, 2, 30);
    EXPECT_TRUE(c.split().empty());
}

TEST(SplitIntoCoreGroups, OneSolidComponentIsOneGroup)
{
    Component c(60, 40);
    c.addRectangle(10, 10, 12, 12);  // erodes once to 10 × 10 = 100 ≥ 32
    const auto groups = c.split();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0], c.indices) << "every pixel lies within one step of the core, in list order";
}

// On 700 × 500 the erosion runs 3 times (500 / 128). A 100 × 100 square (10,000 pixels, so cores
// need 10,196 / 200 = 50 pixels) beside a small square: 14 × 14 erodes to 8 × 8 = 64, a core; 13 × 13
// erodes to 7 × 7 = 49, none, and its pixels, farther than 3 steps from the big core, join no group.
TEST(SplitIntoCoreGroups, ErosionDepthAndTheCoreFloorFollowTheSizes)
{
    for (const auto& [smallSide, groupCount] : std::vector<std::pair<std::int64_t, std::size_t>>{{14, 2}, {13, 1}}) {
        Component c(700, 500);
        c.addRectangle(100, 100, 100, 100);
        c.addRectangle(400, 100, smallSide, smallSide);
        const auto groups = c.split();
        ASSERT_EQ(groups.size(), groupCount) << smallSide;
        EXPECT_EQ(groups[0].size(), 10'000u) << "the big square's ring lies within 3 steps";
        EXPECT_EQ(contains(groups.back(), c.at(400, 100)), groupCount == 2) << smallSide;
    }
}

// Two halves of one rectangle, too unlike to share a core (logLuma -1 and -2), meet in the middle.
// Two pixels of the top rim between them are like both (-1.5) and one step from each core: tied,
// they join neither group.
TEST(SplitIntoCoreGroups, PixelsEquallyNearTwoCoresJoinNeither)
{
    Component c(30, 20);
    c.addRectangle(5, 5, 20, 10);
    for (std::int64_t y = 0; y < 20; ++y)
        for (std::int64_t x = 15; x < 30; ++x)
            c.features.logLuma[std::size_t(c.at(x, y))] = -2.0f;
    c.features.logLuma[std::size_t(c.at(14, 5))] = -1.5f;
    c.features.logLuma[std::size_t(c.at(15, 5))] = -1.5f;
    const auto groups = c.split();
    ASSERT_EQ(groups.size(), 2u);
    for (std::int64_t tied : {c.at(14, 5), c.at(15, 5)}) {
        EXPECT_FALSE(contains(groups[0], tied));
        EXPECT_FALSE(contains(groups[1], tied));
    }
    EXPECT_TRUE(contains(groups[0], c.at(13, 5))) << "one step from the left core only";
    EXPECT_TRUE(contains(groups[1], c.at(16, 5)));
    EXPECT_TRUE(contains(groups[0], c.at(14, 14))) << "bottom rim: the right core's value is too far";
    EXPECT_EQ(groups[0].size() + groups[1].size(), c.indices.size() - 2);
}

TEST(SplitIntoCoreGroups, SixteenCoresAtMost)
{
    for (const auto& [cores, groups] : std::vector<std::pair<int, std::size_t>>{{16, 16}, {17, 0}}) {
        Component c(200, 12);
        for (int k = 0; k < cores; ++k)
            c.addRectangle(1 + 10 * k, 1, 8, 8);  // each erodes to 6 × 6 = 36 ≥ 32
        EXPECT_EQ(c.split().size(), groups) << cores << " cores";
    }
}

TEST(SplitIntoCoreGroups, GroupsComeInCoreOrder)
{
    // The component lists the right square first; the groups still begin with the left one.
    Component c(60, 20);
    c.addRectangle(40, 2, 10, 10);
    c.addRectangle(5, 2, 10, 10);
    const auto groups = c.split();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_TRUE(contains(groups[0], c.at(5, 2)));
    EXPECT_TRUE(contains(groups[1], c.at(40, 2)));
}

TEST(SplitIntoCoreGroups, NothingForInputsThatDoNotFitTheFrame)
{
    Component c(60, 40);
    c.addRectangle(10, 10, 12, 12);
    EXPECT_TRUE(splitIntoCoreGroups({}, c.mask, c.features, 60, 40).empty());
    EXPECT_TRUE(splitIntoCoreGroups(c.indices, std::vector<bool>(100, true), c.features, 60, 40).empty());
    EXPECT_TRUE(splitIntoCoreGroups(c.indices, c.mask, RVSceneImageFeatures::defaultRecord(5, 5), 60, 40).empty());
    EXPECT_TRUE(splitIntoCoreGroups(Indices{5000}, c.mask, c.features, 60, 40).empty()) << "an index off the frame";
}

}  // namespace
}  // namespace quessel
