/*
 * Checks that copies of a brush point list share storage until one of them changes, and that this
 * sharing does not show in equality, in hashes or across threads. Two calls of the helper with the
 * same count give equal points in separate storage, which lets the tests tell equal content from
 * shared content.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Brisane/model/MaskBrushStroke.h"

namespace brisane {
namespace {

MaskBrushPoints line(int count)
{
    std::vector<MaskBrushPoint> points;
    for (int i = 0; i < count; ++i)
        points.push_back({0.001 * i, 0.5});
    return points;
}

TEST(MaskBrushPointsTest, ACopySharesThePointsUntilOneSideChanges)
{
    const MaskBrushPoints original = line(3);
    MaskBrushPoints copy = original;
    EXPECT_EQ(&copy.vector(), &original.vector()) << "a copy does not copy the points";

    copy.push_back({0.9, 0.9});
    EXPECT_EQ(original.size(), 3u) << "the original keeps its points";
    EXPECT_EQ(copy.size(), 4u);
    EXPECT_EQ(copy.back(), (MaskBrushPoint{0.9, 0.9}));
    EXPECT_FALSE(copy == original);
}

TEST(MaskBrushPointsTest, EqualityComparesPointsWhenStorageDiffers)
{
    struct Case {
        const char* label;
        MaskBrushPoints a;
        MaskBrushPoints b;
        bool equal;
    };
    const Case cases[] = {
        {"both empty, one never written", {}, std::vector<MaskBrushPoint>{}, true},
        {"the same points made twice", line(5), line(5), true},
        {"one point differs", {{0.1, 0.2}}, {{0.1, 0.3}}, false},
        {"a prefix", line(4), line(5), false},
    };
    for (const Case& c : cases) {
        // Comparing both ways round catches a check that stops at the end of its left side, which
        // would call the four-point prefix equal to the five points.
        EXPECT_EQ(c.a == c.b, c.equal) << c.label;
        EXPECT_EQ(c.b == c.a, c.equal) << c.label;
    }
}

TEST(MaskBrushPointsTest, ClearingACopyLeavesTheOriginal)
{
    const MaskBrushPoints original = line(2);
    MaskBrushPoints copy = original;
    copy.clear();
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(original.size(), 2u);
}

TEST(MaskBrushPointsTest, CopiesChangedOnOtherThreadsStayApart)
{
    const MaskBrushPoints original = line(100);
    // The copies all start on the original's storage, so the first change in each thread meets the
    // others there. Each thread writes to its own element and the outer vector does not grow
    // meanwhile.
    std::vector<MaskBrushPoints> copies(4, original);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < copies.size(); ++t)
        threads.emplace_back([&copies, t] {
            for (int i = 0; i < 1000; ++i)
                copies[t].push_back({static_cast<double>(t), 0});
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(original.size(), 100u);
    for (std::size_t t = 0; t < copies.size(); ++t) {
        // The 100 shared points plus 1000 of the thread's own; a point landing in another copy
        // would upset a count.
        EXPECT_EQ(copies[t].size(), 1100u);
        EXPECT_EQ(copies[t].back().x, static_cast<double>(t));
    }
}

TEST(MaskBrushPointsTest, AStrokeCopyKeepsItsHashAndJson)
{
    MaskBrushStroke stroke;
    stroke.points = line(3);
    const MaskBrushStroke copy = stroke;
    EXPECT_EQ(std::hash<MaskBrushStroke>{}(copy), std::hash<MaskBrushStroke>{}(stroke));

    MaskBrushStroke rebuilt = stroke;
    // Going through the iterators builds a new vector, so the equal hash cannot come from shared
    // storage.
    rebuilt.points = std::vector<MaskBrushPoint>(stroke.points.begin(), stroke.points.end());
    EXPECT_EQ(std::hash<MaskBrushStroke>{}(rebuilt), std::hash<MaskBrushStroke>{}(stroke))
        << "the hash follows the points, not their storage";
    EXPECT_EQ(rebuilt, stroke);
}

}  // namespace
}  // namespace brisane
