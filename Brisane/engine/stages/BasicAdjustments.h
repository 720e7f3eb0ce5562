#pragma once

#include "Brisane/engine/filters/ColorControls.h"
#include "Brisane/engine/pipeline/RenderImage.h"

namespace brisane {

// The slider adjustments the frame and the local layers share, each a point stage of the
// filter kit with the sliders mapped to its parameters. Each returns the input itself when its
// sliders are at their neutral values (compared exactly).

// Exposure in stops (unscaled): every colour channel times 2^exposure. Neutral: 0.
RenderImage applyExposure(const RenderImage& image, double exposure);

// Vibrance, −100…100: the kit's vibrance with amount vibrance / 100. Neutral: 0.
RenderImage applyVibrance(const RenderImage& image, double vibrance);

// Contrast and saturation, −100…100, through one colour-controls filter: contrast factor
// contrast / 200 + 1, saturation factor saturation / 100 + 1 but never below 0 (−100 and
// anything lower give a grey image), brightness 0.
ColorControls contrastAndSaturationControls(double contrast, double saturation);
RenderImage applyContrastAndSaturation(const RenderImage& image, double contrast, double saturation);

// Temperature and tint: the kit's temperature and tint from the neutral white (6500 K, 0) to
// temperatureAndTintTarget(temperature, tint). Neutral: both 0.
RenderImage applyTemperatureAndTint(const RenderImage& image, double temperature, double tint);

// Channel balance, −100…100 each: red, green and blue multiplied by balance / 200 + 1.
// Neutral: all three 0.
RenderImage applyChannelBalance(const RenderImage& image, double red, double green, double blue);

}  // namespace brisane
