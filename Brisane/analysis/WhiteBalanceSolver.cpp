/*
 * Searches for the temperature and tint that bring a measured colour closest to neutral, using
 * only error values and no derivatives. performWhiteBalanceSolve wraps the patch colour and the
 * engine's adjustment in an error function, and searchWhiteBalance probes that function around a
 * moving centre with a shrinking step. The clamped start has two roles: it is the first centre,
 * and it stays the fixed reference for breaking ties.
 */
#include "Brisane/analysis/WhiteBalanceSolver.h"

#include <array>
#include <cmath>
#include <limits>

#include "Brisane/engine/EngineNumerics.h"
#include "Brisane/engine/WhiteBalanceHelpers.h"
#include "Brisane/model/WhiteBalanceSemantics.h"

namespace brisane {

namespace {

using namespace WhiteBalanceSemantics;

struct Point {
    double temperature;
    double tint;
    double error;
};

// Diagonals move both sliders by a full step, so at step 32 they reach about 45 from the centre,
// not 32.
constexpr std::array<std::array<int, 2>, 8> directions{{
    {-1, 0}, {+1, 0}, {0, -1}, {0, +1}, {-1, -1}, {-1, +1}, {+1, -1}, {+1, +1},
}};

bool within(double a, double b) { return std::abs(a - b) <= solverTieEpsilon; }

// Among two points of equal error, the one the search keeps: nearer the start, then the lower
// temperature, then the strictly lower tint.
bool preferredOnTie(const Point& candidate, const Point& best, double startT, double startt)
{
    // Squared distances are enough for ordering. From a start of (0, 0), the candidates (-32, 0)
    // and (+32, 0) both give 1024, so the lower temperature, -32, is kept.
    const double candidateDistance = (candidate.temperature - startT) * (candidate.temperature - startT)
        + (candidate.tint - startt) * (candidate.tint - startt);
    const double bestDistance =
        (best.temperature - startT) * (best.temperature - startT) + (best.tint - startt) * (best.tint - startt);
    if (!within(candidateDistance, bestDistance))
        return candidateDistance < bestDistance;
    if (!within(candidate.temperature, best.temperature))
        return candidate.temperature < best.temperature;
    return candidate.tint < best.tint;
}

bool onBound(double value) { return within(value, solverMinimum) || within(value, solverMaximum); }

}  // namespace

double clampedWhiteBalanceSlider(double value)
{
    if (value <= solverMinimum)
        return solverMinimum;
    if (value > solverMaximum)
        return solverMaximum;
    return value;
}

WhiteBalanceSolution searchWhiteBalance(const NeutralErrorAt& errorAt, bool colourIsFinite, double startingTemperature,
                                        double startingTint)
{
    const double startT = clampedWhiteBalanceSlider(startingTemperature);
    const double startt = clampedWhiteBalanceSlider(startingTint);
    constexpr double infinity = std::numeric_limits<double>::infinity();
    WhiteBalanceSolution failed{startT, startt, infinity, infinity, 0, WhiteBalanceSolveStatus::nonFinite};
    // Clamping has already turned an infinite start into a slider limit, so of the start values
    // only NaN is rejected here.
    if (!std::isfinite(startT) || !std::isfinite(startt) || !colourIsFinite)
        return failed;
    const std::optional<double> before = errorAt(startT, startt);
    if (!before)
        return failed;
    if (!std::isfinite(*before))
        return WhiteBalanceSolution{startT, startt, *before, *before, 0, WhiteBalanceSolveStatus::nonFinite};

    Point centre{startT, startt, *before};
    double step = solverInitialStep;
    std::int64_t iterations = 0;
    do {
        std::optional<Point> best;
        for (const auto& [dT, dt] : directions) {
            // Near a limit, clamping can fold several directions onto one point or onto the centre
            // itself: at 100, a step of +32 stays at 100. Such a probe cannot win, since the
            // centre moves only for a real improvement.
            const double T = clampedWhiteBalanceSlider(centre.temperature + step * dT);
            const double t = clampedWhiteBalanceSlider(centre.tint + step * dt);
            const std::optional<double> error = errorAt(T, t);
            if (!error || !std::isfinite(*error))
                continue;
            const Point candidate{T, t, *error};
            // Compares with the best of this round, not with the centre, so a round's best may
            // still be worse than the centre.
            if (!best || candidate.error < best->error - solverTieEpsilon
                || (within(candidate.error, best->error) && preferredOnTie(candidate, *best, startT, startt)))
                best = candidate;
        }
        // Demanding a gain above the tolerance makes the error fall with each move, so the search
        // cannot circle on a plateau. A successful move keeps the step length.
        if (best && best->error < centre.error - solverTieEpsilon)
            centre = *best;
        else
            step /= 2;
        // Moves and halvings both count. With no move at all, steps 32 down to 0.125 take 9
        // iterations, and the ninth halving, to 0.0625, ends the loop.
        ++iterations;
    } while (step >= solverMinimumStep && iterations < solverMaximumIterations);

    WhiteBalanceSolveStatus status = WhiteBalanceSolveStatus::nonConvergent;
    // Tested before the limits, so an acceptable result that lies on a slider limit still counts
    // as converged.
    if (centre.error <= acceptedNeutralError)
        status = WhiteBalanceSolveStatus::converged;
    else if (onBound(centre.temperature) || onBound(centre.tint))
        status = WhiteBalanceSolveStatus::boundaryRejected;
    return WhiteBalanceSolution{centre.temperature, centre.tint, *before, centre.error, iterations, status};
}

WhiteBalanceSolution performWhiteBalanceSolve(const CoreImageConversionEngine& engine,
                                              const WhiteBalancePatchMeasurement& measurement,
                                              double startingTemperature, double startingTint)
{
    const WhiteBalanceRGB& rgb = measurement.rgb;
    // Each call adjusts the original patch colour, so probes are independent and corrections do
    // not accumulate.
    const NeutralErrorAt errorAt = [&](double temperature, double tint) -> std::optional<double> {
        const auto adjusted = applyTemperatureAndTint(engine, rgb.red, rgb.green, rgb.blue, temperature, tint);
        if (!adjusted)
            return std::nullopt;
        const std::array<double, 3> lab = labFromLinearRGB((*adjusted)[0], (*adjusted)[1], (*adjusted)[2]);
        return std::hypot(lab[1], lab[2]);
    };
    const bool finite = std::isfinite(rgb.red) && std::isfinite(rgb.green) && std::isfinite(rgb.blue);
    return searchWhiteBalance(errorAt, finite, startingTemperature, startingTint);
}

}  // namespace brisane
