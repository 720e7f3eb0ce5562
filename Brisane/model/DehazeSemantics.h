#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brisane {

// The version identifiers and fixed constants of the dehaze algorithm. A recipe and a mask layer
// store only the version next to the amount.
namespace DehazeSemantics {

inline constexpr std::string_view version = "dehaze-v2";
inline constexpr std::string_view restampedLegacyVersion = "dehaze-v1";

inline constexpr double morphologyRadius = 24;
inline constexpr double transmissionSmoothingRadius = 18;
inline constexpr int depthMapLongEdge = 2048;
inline constexpr int evidenceLongEdge = 512;
inline constexpr std::string_view evidenceColorSpace = "linear-sRGB";
inline constexpr double airlightPercentile = 0.99;
inline constexpr double robustBrightFraction = 0.25;
inline constexpr int minimumRobustSampleCount = 8;
inline constexpr double minimumAirlight = 0.35;
inline constexpr double maximumAirlight = 1.0;
inline constexpr double transmissionFloor = 0.4;
inline constexpr double positiveMaximumAuthority = 0.64;
inline constexpr double negativeMaximumAuthority = 0.18;
inline constexpr double edgeProtection = 0.35;

// True for "dehaze-v2" and "dehaze-v1"; false for none and any other text.
bool supports(const std::optional<std::string>& version);

// "dehaze-v1" becomes "dehaze-v2"; anything else, none included, is returned unchanged.
std::optional<std::string> restamped(const std::optional<std::string>& version);

}  // namespace DehazeSemantics
}  // namespace brisane
