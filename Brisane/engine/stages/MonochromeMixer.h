#pragma once

#include <array>

#include "Brisane/engine/pipeline/RenderImage.h"

namespace brisane {

struct NegativeConversionRecipe;

// The eight mixer weights, −1…1, in hue order: red, orange, yellow, green, aqua, blue,
// purple, magenta (centres 0, 30, 60, 120, 180, 240, 285 and 330 degrees).
using MonochromeMixerWeights = std::array<double, 8>;

// The recipe's mixer sliders / 100, clamped to −1…1 (a value that is not a number counts as 0).
MonochromeMixerWeights monochromeMixerWeights(const NegativeConversionRecipe& recipe);

// The weight at a hue in degrees (0…360): between the centres of segment a and the next one,
// t = (hue − centre_a) / (centre_a+1 − centre_a), clamped to 0…1 and smoothed to t² (3 − 2 t),
// gives (1 − t) w_a + t w_a+1; the last segment runs from magenta (330) back to red (360).
double monochromeMixerWeight(const MonochromeMixerWeights& weights, double hue);

// The grey a cube entry holds for the sRGB-encoded colour (r, g, b): Y = the luma of the
// decoded channels; for a colour with chroma C = max − min > 0 and at least one weight not 0,
// Y is multiplied by 2^(saturation × weight(hue) × 2.5) (saturation C / max, hue the colour's
// hue angle in degrees); then Y is clamped to 0…1 and encoded. Greys are never changed, and a
// weight of ±1 on a fully saturated colour of its hue moves it by ±2.5 stops.
double monochromeMixerGrey(double r, double g, double b, const MonochromeMixerWeights& weights);

// The monochrome mixer, when the recipe's `monochrome` is on: a 33³ cube in sRGB (looked up on
// encoded values) whose entries are the greys above. The input itself when it is off.
RenderImage applyMonochromeMixer(const RenderImage& image, const NegativeConversionRecipe& recipe);

}  // namespace brisane
