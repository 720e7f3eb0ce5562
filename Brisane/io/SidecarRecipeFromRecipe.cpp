/*
 * Flattens a conversion recipe into the plain values the sidecar code takes, which spares that
 * code the recipe's type.
 */
#include "Brisane/io/SidecarRecipeFromRecipe.h"

#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/platform/Json.h"

namespace brisane {

SidecarRecipe sidecarRecipeFrom(const NegativeConversionRecipe& recipe)
{
    SidecarRecipe sidecar;
    // Captured by value, so the encoder can still run after the caller's recipe has changed or
    // gone.
    sidecar.encodeRecipe = [recipe] { return recipe.toJson(); };
    sidecar.algorithmVersion = std::string(NegativeConversionRecipe::currentAlgorithmVersion);
    sidecar.conversionStage = recipe.conversionStage;
    sidecar.resolvedInputSource = recipe.qsResolvedInputSource;
    sidecar.analysisVersion = recipe.qsAnalysisVersion;
    // Unlike the recipe, the detection is encoded right here.
    if (recipe.qsFilmTypeDetection)
        sidecar.filmTypeDetection = recipe.qsFilmTypeDetection->toJson();
    sidecar.conversionProfile = recipe.qsConversionProfile;
    sidecar.conversionProfileVersion = recipe.qsConversionProfileVersion;
    return sidecar;
}

}  // namespace brisane
