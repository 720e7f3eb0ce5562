#pragma once

#include <array>
#include <optional>

#include "Brisane/analysis/ClippedChannelReconstruction.h"
#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/model/FilmType.h"
#include "Brisane/model/NegativeConversionRecipe.h"

namespace brisane {

// Which of the ways from negative to positive a render takes, decided from the recipe, the
// resolved film type and the analysis before any stage is built. The render chain applies it;
// tests read the decision directly.
struct BaseInversionPlan {
    enum class Inversion {
        // The source is already a positive: only the tone bands, in linear sRGB, nothing inverted.
        toneBandsOnly,
        // No analysis: a plain inversion of each channel.
        invert,
        // Warm, clean or technical look: density curves, pre-saturation when s ≠ 1, print curves
        // of the profile, its look, then the tone bands in linear Display P3.
        profileCurves,
        // Neutral look with s ≠ 1: density curves, pre-saturation, then print and tone bands.
        preSaturatedNeutral,
        // Neutral with s = 1, and every black-and-white frame: density, print and tone bands as
        // one curve.
        singleCurve,
    };

    Inversion inversion = Inversion::invert;
    // Black and white: the luminance-weight matrix turns the image grey before it is inverted.
    bool greyMatrix = false;
    // Colour negative with an analysis that plans one: the clipped channel is rebuilt first.
    std::optional<ClippedChannelReconstruction> reconstruction;
    // Red, green and blue points (the luminance points three times for black and white);
    // meaningful for the three curve inversions only.
    std::array<NegativeAutoAnalysis::ChannelPoints, 3> points{};
    // The pre-saturation factor: `qsPreSaturation` at or below 0.6 gives 0.6, above 1.4 gives
    // 1.4, a value that is not finite gives 1.
    double preSaturation = 1.0;
    // |s − 1| ≥ 1e-12 (the profile path runs the pre-saturation only then).
    bool applyPreSaturation = false;

    friend bool operator==(const BaseInversionPlan&, const BaseInversionPlan&) = default;
};

// The pre-saturation factor a render uses for the recipe's `qsPreSaturation`: at or below 0.6
// gives 0.6, above 1.4 gives 1.4, a value that is not finite gives 1.
double chainPreSaturation(double stored);

// The decision of the base inversion. Throws EngineError unknownProfileVersion for a warm- or
// clean-lab colour negative whose stored profile version is not one this engine knows (a
// technical profile and an absent version are never refused). `filmType` is the resolved one.
BaseInversionPlan planBaseInversion(const NegativeConversionRecipe& recipe, FilmType filmType,
                                    const NegativeAutoAnalysis* analysis);

}  // namespace brisane
