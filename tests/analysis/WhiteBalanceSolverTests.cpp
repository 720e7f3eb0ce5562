// The white-balance solver: the pattern search on error landscapes the tests lay out, and on
// the engine's own temperature-and-tint stage.
#include <cmath>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/analysis/WhiteBalanceSolver.h"
#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/WhiteBalanceHelpers.h"
#include "MeasurementTestImages.h"

namespace brisane {
namespace {

using Status = WhiteBalanceSolveStatus;
constexpr double infinity = std::numeric_limits<double>::infinity();

// An error landscape: `base` everywhere except at the listed points.
struct Landscape {
    Landscape() = default;
    Landscape(double base, std::map<std::pair<double, double>, double> points) : base(base), points(std::move(points)) {}

    double base = 10;
    std::map<std::pair<double, double>, double> points;
    std::vector<std::pair<double, double>> calls;

    NeutralErrorAt function()
    {
        return [this](double T, double t) -> std::optional<double> {
            calls.emplace_back(T, t);
            const auto found = points.find({T, t});
            return found == points.end() ? base : found->second;
        };
    }
};

TEST(WhiteBalanceSolver, StartsOutsideTheSlidersAreClampedAndNaNIsReported)
{
    struct Row {
        const char* name;
        double temperature, tint;
        double expectedTemperature, expectedTint;
    };
    const Row rows[] = {
        {"above and below", 150, -250, 100, -100},
        {"on the bounds", -100, 100, -100, 100},
        {"inside", 12.5, -3, 12.5, -3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Landscape flat;
        const WhiteBalanceSolution s = searchWhiteBalance(flat.function(), true, row.temperature, row.tint);
        ASSERT_FALSE(flat.calls.empty());
        EXPECT_EQ(flat.calls.front(), std::make_pair(row.expectedTemperature, row.expectedTint));
        EXPECT_EQ(s.temperature, row.expectedTemperature);
        EXPECT_EQ(s.tint, row.expectedTint);
    }

    Landscape flat;
    const WhiteBalanceSolution nan = searchWhiteBalance(flat.function(), true, std::nan(""), 20);
    EXPECT_EQ(nan.status, Status::nonFinite);
    EXPECT_EQ(nan.iterations, 0);
    EXPECT_TRUE(std::isnan(nan.temperature));
    EXPECT_EQ(nan.tint, 20);
    EXPECT_EQ(nan.beforeNeutralError, infinity);
    EXPECT_EQ(nan.afterNeutralError, infinity);
    EXPECT_TRUE(flat.calls.empty());
}

TEST(WhiteBalanceSolver, FailuresAreStatusesNeverErrors)
{
    struct Row {
        const char* name;
        NeutralErrorAt errorAt;
        bool colourIsFinite;
        double before, after;
    };
    const Row rows[] = {
        {"a colour that is not finite", [](double, double) { return 1.0; }, false, infinity, infinity},
        {"the start cannot be evaluated", [](double, double) { return std::optional<double>(); }, true, infinity,
         infinity},
        {"the starting error is infinite", [](double, double) { return infinity; }, true, infinity, infinity},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const WhiteBalanceSolution s = searchWhiteBalance(row.errorAt, row.colourIsFinite, 5, 6);
        EXPECT_EQ(s.status, Status::nonFinite);
        EXPECT_EQ(s.iterations, 0);
        EXPECT_EQ(s.temperature, 5);
        EXPECT_EQ(s.tint, 6);
        EXPECT_EQ(s.beforeNeutralError, row.before);
        EXPECT_EQ(s.afterNeutralError, row.after);
    }
    const WhiteBalanceSolution nanError =
        searchWhiteBalance([](double, double) { return std::nan(""); }, true, 0, 0);
    EXPECT_EQ(nanError.status, Status::nonFinite);
    EXPECT_TRUE(std::isnan(nanError.beforeNeutralError) && std::isnan(nanError.afterNeutralError));
}

TEST(WhiteBalanceSolver, ANeutralStartConvergesAfterNineIterationsWhereItIs)
{
    Landscape flat;
    flat.base = 1.5;
    const WhiteBalanceSolution s = searchWhiteBalance(flat.function(), true, 7, -9);
    EXPECT_EQ(s.status, Status::converged);
    EXPECT_EQ(s.iterations, 9);
    EXPECT_EQ(s.temperature, 7);
    EXPECT_EQ(s.tint, -9);
    EXPECT_EQ(s.beforeNeutralError, 1.5);
    EXPECT_EQ(s.afterNeutralError, 1.5);
    // Every direction of every iteration is tried, duplicates included.
    EXPECT_EQ(flat.calls.size(), 1u + 8u * 9u);
}

TEST(WhiteBalanceSolver, TiesFavourTheStartThenTheLowerTemperatureThenTheLowerTint)
{
    struct Row {
        const char* name;
        Landscape landscape;
        double temperature, tint;
    };
    Row rows[] = {
        // The first iteration moves to (32, 32). From there (64, 32) is one step along an axis
        // and (0, 64) a diagonal step away, but (0, 64) lies nearer the start and wins the tie,
        // though its error is higher by half the tie width and it is tried later.
        {"nearer the start, not the centre", Landscape{10, {{{32, 32}, 5}, {{64, 32}, 1}, {{0, 64}, 1 + 5e-10}}}, 0,
         64},
        // (32, 0) and (0, −32) lie equally far from the start: the lower temperature wins,
        // though it is tried later.
        {"lower temperature", Landscape{10, {{{32, 0}, 1}, {{0, -32}, 1}}}, 0, -32},
        // (0, −32) and (0, 32): the later one has no strictly lower tint and stays behind.
        {"lower tint", Landscape{10, {{{0, -32}, 1}, {{0, 32}, 1}}}, 0, -32},
        // An error lower by 1e-9 or less is a tie, not an improvement.
        {"within the tie width", Landscape{10, {{{-32, 0}, 1 + 5e-10}, {{32, 0}, 1}}}, -32, 0},
        {"beyond it", Landscape{10, {{{-32, 0}, 1 + 3e-9}, {{32, 0}, 1}}}, 32, 0},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        const WhiteBalanceSolution s = searchWhiteBalance(row.landscape.function(), true, 0, 0);
        EXPECT_EQ(s.temperature, row.temperature);
        EXPECT_EQ(s.tint, row.tint);
        EXPECT_EQ(s.status, Status::converged);
    }
}

TEST(WhiteBalanceSolver, ASearchEndsOnTheBoundOrInsideWithItsStatus)
{
    struct Row {
        const char* name;
        NeutralErrorAt errorAt;
        Status status;
        double temperature;
    };
    const Row rows[] = {
        {"neutral only beyond the range", [](double T, double t) { return 3 + std::abs(T - 150) / 10 + std::abs(t); },
         Status::boundaryRejected, 100},
        {"least error inside the range", [](double T, double t) { return 5 + std::abs(T - 20) + std::abs(t); },
         Status::nonConvergent, 20},
        {"neutral inside the range", [](double T, double t) { return std::abs(T + 40) + std::abs(t - 8); },
         Status::converged, -40},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const WhiteBalanceSolution s = searchWhiteBalance(row.errorAt, true, 0, 0);
        EXPECT_EQ(s.status, row.status);
        EXPECT_NEAR(s.temperature, row.temperature, 0.25);
        EXPECT_LE(s.afterNeutralError, s.beforeNeutralError);
    }
}

TEST(WhiteBalanceSolver, TheSearchStopsAfterSixtyFourIterations)
{
    // Every evaluation is a little better than the last: each iteration moves.
    int calls = 0;
    const WhiteBalanceSolution s = searchWhiteBalance(
        [&](double, double) -> std::optional<double> { return 100 - 0.001 * ++calls; }, true, 0, 0);
    EXPECT_EQ(s.iterations, 64);
    EXPECT_EQ(calls, 1 + 8 * 64);
}

TEST(WhiteBalanceSolver, ThroughTheEngineACastColourIsNeutralisedWhenTheSlidersReach)
{
    CoreImageConversionEngine engine(true);
    WhiteBalancePatchMeasurement warm;
    warm.rgb = {0.35, 0.30, 0.25};
    const WhiteBalanceSolution s = performWhiteBalanceSolve(engine, warm, 0, 0);
    EXPECT_EQ(s.status, Status::converged);
    EXPECT_GT(s.beforeNeutralError, 5);
    EXPECT_LE(s.afterNeutralError, 2.0);
    const auto neutral = applyTemperatureAndTint(engine, 0.35, 0.30, 0.25, s.temperature, s.tint);
    ASSERT_TRUE(neutral);
    EXPECT_NEAR(test::chromaOf((*neutral)[0], (*neutral)[1], (*neutral)[2]), s.afterNeutralError, 1e-9);

    // A stronger cast than the coolest setting can take: the search ends on the bound.
    WhiteBalancePatchMeasurement warmer;
    warmer.rgb = {0.42, 0.35, 0.24};
    const WhiteBalanceSolution bound = performWhiteBalanceSolve(engine, warmer, 0, 0);
    EXPECT_EQ(bound.status, Status::boundaryRejected);
    EXPECT_EQ(bound.temperature, -100);
    EXPECT_GT(bound.afterNeutralError, 2.0);

    WhiteBalancePatchMeasurement broken;
    broken.rgb = {std::nan(""), 0.3, 0.3};
    EXPECT_EQ(performWhiteBalanceSolve(engine, broken, 0, 0).status, Status::nonFinite);
}

}  // namespace
}  // namespace brisane
