#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "Brisane/analysis/AnalysisRaster.h"
#include "Brisane/analysis/ClippedChannelReconstruction.h"
#include "Brisane/analysis/NegativeAutoAnalysis.h"

namespace brisane {

class AnalysisSource;
class FaceRectangleDetector;

// One exponent per colour channel (red, green, blue) that makes the mid-tones of the converted
// positive come out neutral, with a pull toward a target skin colour where faces are found;
// nothing when every exponent stays at the standard print gamma. The constants are the
// engine's conversion-profile parameters (printGamma, toe, blueYellowStrength, skin target and weight). `points` are the red, green and blue
// density points, `edgeExclusion` and `preSaturation` the clamped options. Nothing as well
// when the provisional positive cannot be drawn.
std::optional<std::array<double, 3>> profileGammaOverrides(
    const AnalysisSource& source, const std::optional<ClippedChannelReconstruction>& plan,
    const std::array<NegativeAutoAnalysis::ChannelPoints, 3>& points, double edgeExclusion, double preSaturation,
    const FaceRectangleDetector& faces);

// The Display P3 raster the balance works on: at most 512 pixels on the long edge, sides at
// least 16.
std::optional<AnalysisRaster> renderProfileBalancePixels(const AnalysisSource& source);

// The same over a Display P3 raster already drawn (at most 512 pixels on the long edge).
std::optional<std::array<double, 3>> profileGammaOverrides(
    const AnalysisRaster& raster, const std::optional<ClippedChannelReconstruction>& plan,
    const std::array<NegativeAutoAnalysis::ChannelPoints, 3>& points, double edgeExclusion, double preSaturation,
    const FaceRectangleDetector& faces);

// The sample codes each colour channel (red, green, blue) of a raster holds, ascending.
using HeldSampleCodes = std::array<std::vector<std::uint16_t>, 3>;
HeldSampleCodes heldSampleCodes(const AnalysisRaster& raster);

// The same over a raster whose held codes were found beforehand (while its density points
// were still worked out): `heldCodes` are heldSampleCodes(raster).
std::optional<std::array<double, 3>> profileGammaOverrides(
    const AnalysisRaster& raster, const HeldSampleCodes& heldCodes,
    const std::optional<ClippedChannelReconstruction>& plan,
    const std::array<NegativeAutoAnalysis::ChannelPoints, 3>& points, double edgeExclusion, double preSaturation,
    const FaceRectangleDetector& faces);

// The normalised densities of one pixel after the pre-saturation p (clamped): with
// Y = Rec. 709 luminance of n and d = n − Y, n' = clamp(Y + k · d, 0, 1) where k = p below 1
// and, above 1, the largest factor up to p that keeps every channel within 0…1.
std::array<double, 3> preSaturated(const std::array<double, 3>& n, double p);

// Moves the exponent γ of one channel so that its print-mapped median m moves by the factor f
// (damped: f clamped to 0.7…1.4, raised to 0.8); the result stays within 0.35…1.1, and γ is
// kept where the median cannot be inverted.
double updatedProfileExponent(double gamma, double median, double factor);

}  // namespace brisane
