/*
 * Turns colour into grey, with eight recipe sliders brightening or darkening the hues. The sliders
 * are read once into weights, then monochromeMixerGrey is sampled over a 33-step grid per channel
 * into a cube that is looked up in sRGB. Saturation scales the effect, so neutral colours keep
 * their luma whatever the sliders say.
 */
#include "Brisane/engine/stages/MonochromeMixer.h"

#include <algorithm>
#include <cmath>

#include "Brisane/engine/filters/ColorCube.h"
#include "Brisane/engine/stages/StageFormulas.h"
#include "Brisane/model/NegativeConversionRecipe.h"

namespace brisane {

namespace {

constexpr int cubeDimension = 33;
constexpr double segmentStarts[9] = {0, 30, 60, 120, 180, 240, 285, 330, 360};
constexpr double stopsAtFullWeight = 2.5;

double weightOf(double slider)
{
    // Tested first because clamp would let a NaN through.
    if (std::isnan(slider))
        return 0;
    return std::clamp(slider / 100, -1.0, 1.0);
}

// The hue angle of an encoded colour of chroma c > 0 with largest channel hi, in 0…360.
double hueDegrees(double r, double g, double b, double hi, double c)
{
    double h;
    if (hi == r)
        h = (g - b) / c;
    else if (hi == g)
        h = (b - r) / c + 2;
    else
        h = (r - g) / c + 4;
    double degrees = h * 60;
    if (degrees < 0)
        degrees += 360;
    // Adding 360 to a tiny negative angle can round to exactly 360, which this folds back to 0.
    return std::fmod(degrees, 360);
}

}  // namespace

MonochromeMixerWeights monochromeMixerWeights(const NegativeConversionRecipe& recipe)
{
    return {weightOf(recipe.monoRed),  weightOf(recipe.monoOrange), weightOf(recipe.monoYellow),
            weightOf(recipe.monoGreen), weightOf(recipe.monoAqua),  weightOf(recipe.monoBlue),
            weightOf(recipe.monoPurple), weightOf(recipe.monoMagenta)};
}

double monochromeMixerWeight(const MonochromeMixerWeights& weights, double hue)
{
    // Hues from 330 up match no test in the loop and stay in segment 7, which blends the last
    // weight back into the first.
    int a = 7;
    for (int s = 0; s < 7; ++s)
        if (hue < segmentStarts[s + 1]) {
            a = s;
            break;
        }
    double t = (hue - segmentStarts[a]) / (segmentStarts[a + 1] - segmentStarts[a]);
    t = std::clamp(t, 0.0, 1.0);
    // Smoothstep flattens the blend at both ends, so there is no kink where segments meet. Hue 45
    // lies in segment 1 with t = 0.5 and takes half of weights 1 and 2.
    t = t * t * (3 - 2 * t);
    return (1 - t) * weights[std::size_t(a)] + t * weights[std::size_t((a + 1) % 8)];
}

double monochromeMixerGrey(double r, double g, double b, const MonochromeMixerWeights& weights)
{
    using namespace stageformula;
    double y = luma(srgbDecode(r), srgbDecode(g), srgbDecode(b));
    const bool weighted = std::any_of(weights.begin(), weights.end(), [](double w) { return w != 0; });
    const double hi = std::max({r, g, b});
    const double chroma = hi - std::min({r, g, b});
    if (weighted && chroma > 0) {
        const double saturation = chroma / hi;
        // The exponent counts stops: pure red with monoRed at −40 gives 1 × −0.4 × 2.5 = −1, which
        // halves the linear luma.
        const double exponent = saturation * monochromeMixerWeight(weights, hueDegrees(r, g, b, hi, chroma)) * stopsAtFullWeight;
        if (exponent != 0)
            y *= std::exp2(exponent);
    }
    return srgbEncode(clamp01(y));
}

RenderImage applyMonochromeMixer(const RenderImage& image, const NegativeConversionRecipe& recipe)
{
    if (!recipe.monochrome)
        return image;
    const MonochromeMixerWeights weights = monochromeMixerWeights(recipe);
    const int n = cubeDimension;
    auto entries = sampledCubeEntries(n, [&](int ri, int gi, int bi) {
        const double grey = monochromeMixerGrey(double(ri) / (n - 1), double(gi) / (n - 1), double(bi) / (n - 1), weights);
        return std::array<double, 3>{grey, grey, grey};
    });
    return colorCube(image, ColorCube{n, std::move(entries), NamedColorSpace::sRGB});
}

}  // namespace brisane
