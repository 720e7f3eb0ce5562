#pragma once

#include <array>
#include <memory>
#include <vector>

#include "Brisane/engine/pipeline/RenderImage.h"

namespace brisane {

struct MaskLayer;
struct NegativeConversionRecipe;

// The ten grading values of a recipe or of a local layer: four wheels of a hue in degrees and an
// amount 0…100 (shadows, midtones, highlights, global), the width of the tonal windows
// (blending, 0…100) and their shift (balance, −100…100).
struct ColorGradingWheels {
    double shadowsHue = 0;
    double shadowsAmount = 0;
    double midtonesHue = 0;
    double midtonesAmount = 0;
    double highlightsHue = 0;
    double highlightsAmount = 0;
    double globalHue = 0;
    double globalAmount = 0;
    double blending = 50;
    double balance = 0;

    static ColorGradingWheels of(const NegativeConversionRecipe& recipe);
    static ColorGradingWheels of(const MaskLayer& layer);

    // The four amounts all exactly 0: grading is left out.
    bool isNeutral() const
    {
        return shadowsAmount == 0 && midtonesAmount == 0 && highlightsAmount == 0 && globalAmount == 0;
    }
};

// The fully saturated colour of a hue in degrees (any finite value, taken modulo 360): with
// h = hue / 60 and x = 1 − |h mod 2 − 1|, sector 0 (1, x, 0), 1 (x, 1, 0), 2 (0, 1, x),
// 3 (0, x, 1), 4 (x, 0, 1), 5 (1, 0, x). A hue that is not finite has no sector: it gives
// white (1, 1, 1), whose tint below is zero.
std::array<double, 3> gradeHueColor(double hue);

// The cube entry for the sRGB-encoded colour c: each wheel's tint is amount / 100 × 0.35 ×
// (q − mean(q)) with q = gradeHueColor(hue) (none for an amount that is not finite); with Y
// the luma of the encoded values, e = balance / −100 × 0.2, centres cS = 0.35 + e and
// cH = 0.65 + e, half-width w = 0.08 (blending ≤ 0) or min(blending, 100) / 100 × 0.3 + 0.08,
// and smoothstep s(t) = t² (3 − 2 t) of t clamped to 0…1:
//   shadows V = 1 − s((Y − cS + w) / 2w), highlights W = s((Y − cH + w) / 2w),
//   midtones X = max(1 − V − W, 0), protection P = s(Y / 0.08) × (1 − s((Y − 0.92) / 0.08)),
//   c + P (V tintS + X tintM + W tintH + tintG), clamped to 0…1.
// Near-black and near-white colours keep their value: the tints fade out below an encoded
// luma of 0.08 and above 0.92. A blending or balance that is not a number takes its default.
std::array<double, 3> colorGradedColor(double r, double g, double b, const ColorGradingWheels& wheels);

// The 33³ entries of the grading's cube in sRGB-encoded values (red fastest, as ColorCube
// reads them), sampled from colorGradedColor, or found again: the cubes of the last few
// gradings are kept, and wheels with the same bits get the same entries.
std::shared_ptr<const std::vector<float>> gradingCubeEntries(const ColorGradingWheels& wheels);

// Colour grading: a 33³ cube in sRGB (looked up on encoded values) of colorGradedColor. The
// input itself when the four amounts are 0.
RenderImage applyColorGrading(const RenderImage& image, const ColorGradingWheels& wheels);
RenderImage applyColorGrading(const RenderImage& image, const NegativeConversionRecipe& recipe);
// A local layer's grading: exactly its ten grading values, as a recipe would grade them.
RenderImage applyLayerColorGrading(const RenderImage& image, const MaskLayer& layer);

}  // namespace brisane
