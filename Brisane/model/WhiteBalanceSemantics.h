#pragma once

#include <cstdint>

namespace brisane {

// Every constant of white-balance patch measurement, solving and the automatic grid.
namespace WhiteBalanceSemantics {

// Patch measurement.
inline constexpr double patchRadiusLongEdgeFraction = 0.003;  // of the long edge, rounded
inline constexpr std::int64_t minimumPatchRadiusPixels = 5;
inline constexpr std::int64_t maximumPatchRadiusPixels = 32;
inline constexpr std::int64_t minimumValidPixels = 64;
inline constexpr double minimumSupportFraction = 0.6;  // of expectedPixelCount, rounded up
inline constexpr double minimumLinearLuminance = 0.01;
inline constexpr double clippedChannelLevel = 0.995;  // a channel at or above it is clipped
inline constexpr double maximumClippedFraction = 0.02;
inline constexpr double maximumSampleChroma = 45.0;

// Solver.
inline constexpr double acceptedNeutralError = 2.0;
inline constexpr double solverMinimum = -100.0;
inline constexpr double solverMaximum = 100.0;
inline constexpr double solverInitialStep = 32.0;
inline constexpr double solverMinimumStep = 0.125;
inline constexpr std::int64_t solverMaximumIterations = 64;
inline constexpr double solverTieEpsilon = 1e-9;

// Automatic grid: points run from the inset to 1 − inset on both axes.
inline constexpr std::int64_t automaticGridColumns = 7;
inline constexpr std::int64_t automaticGridRows = 5;
inline constexpr double automaticGridInset = 0.08;
inline constexpr double averageEvidenceMaximumChroma = 24.0;
inline constexpr std::int64_t minimumAverageEvidenceCount = 3;

}  // namespace WhiteBalanceSemantics

}  // namespace brisane
