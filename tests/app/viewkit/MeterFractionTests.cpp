// The estimated progress of the canvas's meters.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "app/viewkit/MeterFraction.h"

namespace quessel {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The expected values follow 0.9 × elapsed ÷ estimate, kept between 0 and 0.9: 2 s of 4 s gives
// 0.9 × 0.5 = 0.45. The heal meter row passes the shared constant, so it holds only while that
// constant is 12 s.
TEST(MeterFraction, FillsTowardsNinetyPercentAndHolds)
{
    // A fixed time point in place of the real clock makes every elapsed time exact.
    const MeterClock::time_point now{seconds(1'000'000)};
    struct Case {
        std::string name;
        std::optional<MeterClock::time_point> start;
        double estimate;
        double expected;
    } const cases[] = {
        {"2 s of 4 s", now - seconds(2), 4, 0.45},
        {"heal meter 6 s of 12 s", now - seconds(6), healModelPreparationEstimateSeconds, 0.45},
        {"just started", now, 4, 0},
        {"no start", std::nullopt, 4, 0},
        {"zero window", now - seconds(2), 0, 0},
        {"negative window", now - seconds(2), -3, 0},
        {"start in the future", now + seconds(5), 4, 0},
        {"elapsed equals the estimate", now - seconds(4), 4, 0.9},
        {"far past the estimate holds", now - seconds(400), 4, 0.9},
        {"estimate not a number counts as full", now - seconds(1), std::numeric_limits<double>::quiet_NaN(), 0.9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(estimateMeterFraction(now, c.start, c.estimate), c.expected, 1e-12);
    }
}

// The delay's boundary is inclusive: 219 ms after the start there is no bar, at 220 ms there is
// one. A start 3 s ahead gives a negative elapsed time and no bar either.
TEST(MeterFraction, RenderMeterShowsNoBarBeforeItsDelay)
{
    const MeterClock::time_point start{seconds(5000)};
    EXPECT_FALSE(renderMeterShowsBar(start, start));
    EXPECT_FALSE(renderMeterShowsBar(start + milliseconds(219), start));
    EXPECT_TRUE(renderMeterShowsBar(start + milliseconds(220), start));
    EXPECT_FALSE(renderMeterShowsBar(start - seconds(3), start));
}

}  // namespace
}  // namespace quessel
