/*
 * Decides how a negative is to be inverted without touching pixels: the result is a plan for other
 * code to carry out. The choice narrows in stages, from the identity stage, through a recipe
 * without analysis, to the curve kinds that need analysed points. Fields not set on an early
 * return keep the plan's defaults.
 */
#include "Brisane/engine/BaseInversionPlan.h"

#include <cmath>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/EngineError.h"

namespace brisane {

double chainPreSaturation(double stored)
{
    // Comes first because NaN would pass both range tests, and an infinity would become a range
    // limit instead of the neutral 1.
    if (!std::isfinite(stored))
        return 1.0;
    if (stored <= 0.6)
        return 0.6;
    if (stored > 1.4)
        return 1.4;
    return stored;
}

BaseInversionPlan planBaseInversion(const NegativeConversionRecipe& recipe, FilmType filmType,
                                    const NegativeAutoAnalysis* analysis)
{
    using Inversion = BaseInversionPlan::Inversion;
    BaseInversionPlan plan;
    if (recipe.conversionStage == ConversionStage::identity) {
        plan.inversion = Inversion::toneBandsOnly;
        return plan;
    }

    const bool blackAndWhite = filmType == FilmType::blackAndWhite;
    plan.greyMatrix = blackAndWhite;
    if (!blackAndWhite && analysis && analysis->clippedChannelReconstruction)
        plan.reconstruction = analysis->clippedChannelReconstruction;

    if (!analysis) {
        plan.inversion = Inversion::invert;
        return plan;
    }

    // Repeating the luminance points gives the three channels the same curve input, so grey stays
    // grey.
    if (blackAndWhite)
        plan.points = {analysis->luminance, analysis->luminance, analysis->luminance};
    else
        plan.points = {analysis->red, analysis->green, analysis->blue};
    plan.preSaturation = chainPreSaturation(recipe.qsPreSaturation);
    plan.applyPreSaturation = std::abs(plan.preSaturation - 1.0) >= 1e-12;

    const QSConversionProfile profile = recipe.qsConversionProfile;
    // A profile takes precedence over pre-saturation, whose value and flag remain in the plan.
    if (!blackAndWhite && profile != QSConversionProfile::neutral) {
        const bool labProfile = profile == QSConversionProfile::warmLab || profile == QSConversionProfile::cleanLab;
        // Only the two Lab profiles are checked, and a recipe without a version is accepted.
        if (labProfile && recipe.qsConversionProfileVersion
            && !CoreImageConversionEngine::knownConversionProfileVersions().contains(*recipe.qsConversionProfileVersion))
            throw EngineError::unknownProfileVersion(*recipe.qsConversionProfileVersion);
        plan.inversion = Inversion::profileCurves;
    } else if (!blackAndWhite && plan.applyPreSaturation) {
        plan.inversion = Inversion::preSaturatedNeutral;
    } else {
        plan.inversion = Inversion::singleCurve;
    }
    return plan;
}

}  // namespace brisane
