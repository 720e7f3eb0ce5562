// How a one-line label that is too wide shrinks, then is cut short.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/viewkit/ShrunkLabel.h"

namespace quessel {
namespace {

// Hands shrinkToFit made-up width functions in place of real text, so each expected scale follows
// from plain arithmetic. The first test takes a width of 100 at full size that falls evenly with
// the scale, and narrows the room from ample to none. The second takes a width that moves in steps
// of ten, where the evenly divided scale does not yet fit.
TEST(ShrunkLabel, ShrinksInProportionThenIsCutShortAtTheSmallestScale)
{
    const auto proportional = [](double scale) { return 100 * scale; };
    struct Case {
        std::string name;
        double available;
        ShrunkLabel expected;
    } const cases[] = {
        {"fits", 120, {1, false}},
        {"fits exactly", 100, {1, false}},
        {"shrinks", 80, {0.8, false}},
        {"shrinks to the smallest scale", 75, {0.75, false}},
        {"then is cut short", 60, {0.75, true}},
        {"no room at all", 0, {0.75, true}},
    };
    for (const Case& each : cases) {
        const ShrunkLabel fit = shrinkToFit(proportional, each.available, 0.75);
        EXPECT_NEAR(fit.scale, each.expected.scale, 1e-9) << each.name;
        EXPECT_EQ(fit.elided, each.expected.elided) << each.name;
    }
    EXPECT_EQ(shrinkToFit([](double) { return 0.0; }, 10, 0.75), (ShrunkLabel{1, false})) << "an empty label";
}

TEST(ShrunkLabel, TextDrawnAtWholeSizesShrinksUntilWhatIsMeasuredFits)
{
    // Ten points of width per whole size step, rounded up: at 0.84 it still measures 90.
    const auto wholeSizes = [](double scale) { return 10 * std::ceil(10 * scale - 1e-9); };
    // Any scale from 0.75 to 0.8 passes: there the text measures 80, which fits into 84, so the
    // checks ask for a range and not one exact scale.
    const ShrunkLabel fit = shrinkToFit(wholeSizes, 84, 0.75);
    EXPECT_FALSE(fit.elided) << "shown whole, not cut short at its proportional share";
    EXPECT_GE(fit.scale, 0.75);
    EXPECT_LE(wholeSizes(fit.scale), 84);

    EXPECT_EQ(shrinkToFit(wholeSizes, 70, 0.75), (ShrunkLabel{0.75, true})) << "80 at the smallest scale";
}

}  // namespace
}  // namespace quessel
