#pragma once

#include <vector>

#include "Brisane/model/ToneCurvePoint.h"
#include "Brisane/model/ToneCurveSettings.h"

namespace brisane {

// Turns tone-curve settings into numbers: the parametric curve, point curves, region
// weights, the look-up tables of the render engine and the luminance stage factor. Every
// function canonicalises the settings (and sanitises point lists) it is given, so values may
// be passed as stored. The drawn curve and the rendered picture both come from here.
//
// Curves act on the encoded tone scale (sRGB transfer function of IEC 61966-2-1).
namespace ToneCurveEvaluator {

// Samples the render engine asks for when it builds the RGB table.
inline constexpr int sampleCount = 1024;
// Largest change of the output a region amount of ±100 can make.
inline constexpr double parametricAuthority = 0.18;

// sRGB transfer functions with the standard's constants.
double encode(double linear);
double decode(double encoded);

// One weight per region (5, or 4 in the four-region model); zero at x = 0 and x = 1.
std::vector<double> parametricRegionWeights(double x, const ToneCurveSettings& settings);
// The parametric curve at x, in 0…1.
double parametricValue(double x, const ToneCurveSettings& settings);
// The monotone piecewise cubic (PCHIP) through the sanitised points; an empty list is the
// identity.
double pointValue(double x, const std::vector<ToneCurvePoint>& points);

// Indexed by linear input i / (n − 1), holding linear output: red, green, blue per sample,
// n = max(samples, 2). Parametric curve, then master, then the channel's curve, all on the
// encoded scale.
std::vector<float> linearRGBLUT(const ToneCurveSettings& settings, int samples);
// The luminance point curve sampled at max(samples, 2) evenly spaced encoded inputs.
std::vector<float> luminanceEncodedLUT(const ToneCurveSettings& settings, int samples);
// Ratio of the curved linear luminance to the (clamped) input luminance; 1 for a table of
// fewer than 2 entries.
double luminanceStageScale(double linearLuminance, const std::vector<float>& lut);

}  // namespace ToneCurveEvaluator

}  // namespace brisane
