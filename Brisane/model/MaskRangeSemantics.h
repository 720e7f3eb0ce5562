#pragma once

#include <string_view>
#include <vector>

#include "Brisane/model/MaskColorSample.h"

namespace brisane {

// The first range-mask semantics: one luminance range `rangeLower`…`rangeUpper` of linear
// luminance, and colour ranges as the samples `colorSamples` with the radius `colorTolerance`.
// A component without a range-semantics version follows this one. Several sampling constants
// are shared with the later versions.
//
// Throughout, a feather is valid when it is finite and greater than 0 (any other value means a
// hard edge), and the soft step s(u) is u²(3 − 2u) for u clamped to 0…1.
namespace MaskRangeSemantics {

inline constexpr std::string_view version = "range-mask-linear-srgb-lab-d65-v1";

// Sampling a patch around a click.
inline constexpr double measurementRadiusLongEdgeFraction = 0.003;
inline constexpr double measurementMinimumRadiusPixels = 5;
inline constexpr double measurementMaximumRadiusPixels = 32;
inline constexpr double measurementMinimumSupportPixels = 64;
inline constexpr double measurementMinimumSupportFraction = 0.6;
inline constexpr double measurementMinimumLuminance = 0.002;
inline constexpr double measurementClippedChannelThreshold = 0.995;
inline constexpr double measurementMaximumClippedFraction = 0.02;

// Colour membership and new colour ranges.
inline constexpr int maximumColorSamples = 8;
inline constexpr double maximumColorTolerance = 300;
inline constexpr double maximumColorFeather = 100;
inline constexpr double initialColorTolerance = 18;
inline constexpr double initialColorFeather = 8;

// Luminance ranges made from one sample.
inline constexpr double sampledLuminanceHalfWidth = 0.05;
inline constexpr double sampledLuminanceFeather = 0.05;

// Sampling a dragged rectangle.
inline constexpr double regionMinimumSideLongEdgeFraction = 0.004;
inline constexpr int regionMaximumSamplesPerAxis = 96;
inline constexpr int regionMinimumSupportPixels = 48;
inline constexpr double regionLuminanceLowerPercentile = 0.02;
inline constexpr double regionLuminanceUpperPercentile = 0.98;
inline constexpr double regionMinimumColorTolerance = 4;
inline constexpr double regionColorToleranceMargin = 1.15;

struct LuminanceBounds {
    double lower = 0;
    double upper = 1;

    friend bool operator==(const LuminanceBounds&, const LuminanceBounds&) = default;
};

// Each bound clamped to 0…1 (a non-finite bound becomes 0), then ordered.
LuminanceBounds canonicalLuminanceBounds(double lower, double upper);

// The new bound when one handle is dragged against the other, fixed one: both clamped to 0…1
// (non-finite → 0); a dragged handle stops at the fixed one.
double movingLower(double lower, double fixedUpper);
double movingUpper(double upper, double fixedLower);

// Membership (0…1) of a linear luminance in the range lower…upper, softened below by
// lowFeather and above by highFeather.
double luminanceMembership(double luminance, double lower, double upper, double lowFeather, double highFeather);

// Membership (0…1) of an L*a*b* colour: full within `tolerance` of the nearest of the first
// eight finite samples, fading out over `feather` (at most 100) beyond it; a tolerance of 300 or
// more selects every colour.
double colorMembership(double lightness, double a, double b, const std::vector<MaskColorSample>& samples,
                       double tolerance, double feather);

}  // namespace MaskRangeSemantics
}  // namespace brisane
