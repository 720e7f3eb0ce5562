/*
 * Translates slider values into parameters of the colour filters and builds the filter stage on
 * the given image. Neutral sliders hand back the input, so they add no stage to the recipe. No
 * state is kept between calls.
 */
#include "Brisane/engine/stages/BasicAdjustments.h"


#include "Brisane/engine/filters/ColorMatrix.h"
#include "Brisane/engine/filters/ExposureAdjust.h"
#include "Brisane/engine/filters/TemperatureAndTint.h"
#include "Brisane/engine/filters/Vibrance.h"

namespace brisane {

RenderImage applyExposure(const RenderImage& image, double exposure)
{
    if (exposure == 0)
        return image;
    return exposureAdjust(image, exposure);
}

RenderImage applyVibrance(const RenderImage& image, double vibranceAmount)
{
    if (vibranceAmount == 0)
        return image;
    return vibrance(image, vibranceAmount / 100);
}

ColorControls contrastAndSaturationControls(double contrast, double saturation)
{
    ColorControls controls;
    controls.contrast = contrast / 200 + 1;
    const double factor = saturation / 100 + 1;
    // A slider below −100 would make the factor negative: −150 gives −0.5, which is held at 0.
    controls.saturation = factor < 0 ? 0.0 : factor;
    controls.brightness = 0;
    return controls;
}

RenderImage applyContrastAndSaturation(const RenderImage& image, double contrast, double saturation)
{
    // One filter serves both sliders, so it is skipped only when both are 0; a single neutral
    // slider yields the factor 1.
    if (contrast == 0 && saturation == 0)
        return image;
    return colorControls(image, contrastAndSaturationControls(contrast, saturation));
}

RenderImage applyTemperatureAndTint(const RenderImage& image, double temperature, double tint)
{
    if (temperature == 0 && tint == 0)
        return image;
    return temperatureAndTint(image, WhitePoint{6500, 0}, temperatureAndTintTarget(temperature, tint));
}

RenderImage applyChannelBalance(const RenderImage& image, double red, double green, double blue)
{
    if (red == 0 && green == 0 && blue == 0)
        return image;
    // Only the diagonal is filled, so no channel mixes into another: red 100 multiplies red by
    // 1.5, red −100 by 0.5.
    ColorMatrix balance;
    balance.red = {float(red / 200 + 1), 0, 0, 0};
    balance.green = {0, float(green / 200 + 1), 0, 0};
    balance.blue = {0, 0, float(blue / 200 + 1), 0};
    return colorMatrix(image, balance);
}

}  // namespace brisane
