/*
 * Checks how a mask of float saliency values is split into numbered instances. Small pictures of
 * characters are drawn into the top left corner of an empty square mask, split, and turned back
 * into pictures of labels, so input and expectation can be compared by eye. Two numberings meet
 * here: labels start at 1, with 0 for no instance, while combined takes instance numbers that
 * start at 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Brisane/segmentation/SalientRegions.h"

using brisane::SegmentationService::SalientRegions;

namespace {

// A 40 x 40 salient mask (1600 pixels: the smallest instance has 2 set pixels) drawn from a
// picture of characters, one per pixel; unlisted pixels are 0.
struct Drawing {
    std::vector<std::string> rows;  // top rows only; the rest of the mask is empty
    std::vector<std::pair<char, float>> values;
};

// The minimum area goes with the mask size, so another side could change which specks count and
// upset the expected pictures.
constexpr int side = 40;

// A character in row y and column x goes to index y * 40 + x, so row 1, column 2 is 42. Pictures
// must fit in 40 x 40: a longer row would run on into the next one.
std::vector<float> draw(const Drawing& drawing)
{
    std::vector<float> mask(side * side, 0.0f);
    for (std::size_t y = 0; y < drawing.rows.size(); ++y)
        for (std::size_t x = 0; x < drawing.rows[y].size(); ++x)
            for (const auto& [symbol, value] : drawing.values)
                if (drawing.rows[y][x] == symbol)
                    mask[y * side + x] = value;
    return mask;
}

// The instance number + 1 of each drawn pixel as a character ('.' for none).
std::vector<std::string> labelRows(const SalientRegions& regions, const Drawing& drawing)
{
    std::vector<std::string> rows;
    for (std::size_t y = 0; y < drawing.rows.size(); ++y) {
        std::string row;
        for (std::size_t x = 0; x < drawing.rows[y].size(); ++x) {
            // One digit per pixel, so a picture can show at most nine instances.
            const std::int32_t label = regions.labels[y * side + x];
            row += label == 0 ? '.' : char('0' + label);
        }
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

// '#' is set (1.0), 's' a soft edge (0.3), 'h' haze under the support level (0.04).
TEST(SalientRegions, RegionsOfTheSupportWithEnoughSetPixelsAreTheInstances)
{
    struct Row {
        const char* name;
        Drawing drawing;
        std::vector<std::string> expected;
    };
    const std::vector<std::pair<char, float>> levels = {{'#', 1.0f}, {'s', 0.3f}, {'h', 0.04f}};
    // Numbers follow the first pixel met row by row: in the first picture the right object starts
    // in row 0 and gets 1, although the other lies further left. Regions that are dropped use up
    // no number, so the pair after a speck or after a lone soft edge is still 1.
    const Row rows[] = {
        {"two objects, numbered by their first pixel row by row",
         {{"....##", "##..##", "##...."}, levels},
         {"....11", "22..11", "22...."}},
        {"a soft edge stays with its object, haze belongs to none",
         {{"s##shh", "s##s.h"}, levels},
         {"1111..", "1111.."}},
        {"objects joined by a soft edge are one instance",
         {{"##s##", "##s##"}, levels},
         {"11111", "11111"}},
        {"diagonal neighbours are one region",
         {{"#...", ".#..", "..##"}, levels},
         {"1...", ".1..", "..11"}},
        {"a one-pixel speck is below the minimum area, two pixels are not",
         {{"#...##"}, levels},
         {"....11"}},
        {"a region of soft edge alone has no set pixel",
         {{"sss.##"}, levels},
         {"....11"}},
        {"a set level of exactly 0.5 counts as set",
         {{"HH"}, {{'H', 0.5f}}},
         {"11"}},
    };
    for (const Row& row : rows) {
        const SalientRegions regions = SalientRegions::split(draw(row.drawing), side, side);
        EXPECT_EQ(labelRows(regions, row.drawing), row.expected) << row.name;
    }
}

TEST(SalientRegions, EachInstanceKeepsItsSoftValues)
{
    // The set level is 0.9 and not 1, so a result that had been reduced to on and off would be
    // noticed.
    const Drawing drawing{{"s##....##", "s##....##"}, {{'#', 0.9f}, {'s', 0.3f}}};
    const SalientRegions regions = SalientRegions::split(draw(drawing), side, side);
    ASSERT_EQ(regions.count, 2);

    // Instance 0 is the one labelled 1, the left object.
    const std::int64_t left[] = {0};
    const std::vector<float> leftMask = regions.combined(left);
    EXPECT_FLOAT_EQ(leftMask[0], 0.3f) << "the soft edge";
    EXPECT_FLOAT_EQ(leftMask[1], 0.9f);
    EXPECT_FLOAT_EQ(leftMask[7], 0.0f) << "the other object";

    const std::int64_t both[] = {1, 0, 7, -1};  // numbers of no instance add nothing
    const std::vector<float> bothMask = regions.combined(both);
    // Row 1, column 8 belongs to the right object and row 1, column 0 to the left one's soft edge;
    // column 4 is in the gap. Asking for them in reverse order makes no difference.
    EXPECT_FLOAT_EQ(bothMask[side + 8], 0.9f);
    EXPECT_FLOAT_EQ(bothMask[side], 0.3f);
    EXPECT_FLOAT_EQ(bothMask[4], 0.0f);
}

TEST(SalientRegions, ValuesOutsideTheRangeAreLimited)
{
    // Ordered comparisons with NaN are false, so a plain clamp can let it through; it needs a
    // check of its own.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> mask(side * side, 0.0f);
    mask[0] = 1.7f;
    mask[1] = 0.8f;
    mask[2] = nan;
    mask[3] = -2.0f;
    const SalientRegions regions = SalientRegions::split(mask, side, side);
    // The first two pixels, 1.7 limited to 1 and 0.8, just reach the minimum area of two. The NaN
    // beside them becomes 0 and joins no instance.
    ASSERT_EQ(regions.count, 1);
    EXPECT_FLOAT_EQ(regions.values[0], 1.0f);
    EXPECT_FLOAT_EQ(regions.values[2], 0.0f);
    EXPECT_FLOAT_EQ(regions.values[3], 0.0f);
    EXPECT_EQ(regions.labels[2], 0);
}

TEST(SalientRegions, AnEmptyMaskHasNoInstance)
{
    EXPECT_EQ(SalientRegions::split(std::vector<float>(side * side, 0.0f), side, side).count, 0);
    // A mask without pixels is valid input and gives a count of 0, like a blank one.
    EXPECT_EQ(SalientRegions::split({}, 0, 0).count, 0);
}
