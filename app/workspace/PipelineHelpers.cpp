/*
 * Answers questions about a frame's conversion from the job and recipe passed in, and changes
 * neither. The analysis options built here also serve as the key beside a kept analysis, so an
 * edit to a recipe field copied into them makes that analysis count as absent. Whether a source is
 * the frame's own scan decides if its queue positive starts from the queue thumbnail or from a
 * decoded file.
 */
#include "app/workspace/PipelineHelpers.h"

#include <algorithm>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/io/InputSourceSelection.h"
#include "Brisane/io/SourceFileTypes.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/model/QSAnalysisOptions.h"
#include "app/workspace/persistence/StandardizedPath.h"

namespace quessel {

using brisane::FilmType;
using brisane::QSConversionProfile;

FilmType effectiveFilmType(const brisane::NegativeConversionRecipe& recipe, const brisane::NegativeAutoAnalysis* analysis)
{
    // Tested before the film type, so an identity recipe set to black and white still gives colour
    // negative.
    if (recipe.conversionStage == brisane::ConversionStage::identity)
        return FilmType::colorNegative;
    if (recipe.filmType != FilmType::automatic)
        return recipe.filmType;
    if (!analysis)
        return FilmType::automatic;
    return analysis->filmTypeDetection.classification == brisane::QSFilmTypeClassification::colorNegative
               ? FilmType::colorNegative
               : FilmType::blackAndWhite;
}

brisane::QSAnalysisOptions makeAnalysisOptions(const brisane::NegativeConversionJob& job,
                                               const brisane::NegativeConversionRecipe& recipe)
{
    brisane::QSAnalysisOptions options;
    options.inputSource = brisane::qsResolvedInputSource(brisane::qsSourceURL(job, recipe.qsInputSource));
    options.filmType = recipe.filmType;
    options.profile = recipe.qsConversionProfile == QSConversionProfile::technical ? QSConversionProfile::technical
                                                                                   : QSConversionProfile::neutral;
    options.preSaturation = recipe.qsPreSaturation;
    options.edgeExclusion = recipe.qsAnalysisEdgeExclusion;
    options.filmBaseSample = recipe.filmBaseSample;
    return options;
}

brisane::NegativeConversionRecipe makePipelineRecipe(const brisane::NegativeConversionRecipe& recipe)
{
    brisane::NegativeConversionRecipe pipeline = recipe.qsPreparingForReanalysis();
    // For neutral a stored version is removed. For another profile a version already in the recipe
    // stays, and the engine's own fills in only when there is none.
    if (pipeline.qsConversionProfile == QSConversionProfile::neutral)
        pipeline.qsConversionProfileVersion.reset();
    else if (!pipeline.qsConversionProfileVersion)
        pipeline.qsConversionProfileVersion = brisane::CoreImageConversionEngine::qsConversionProfileVersion;
    return pipeline;
}

bool isSameNonRawSource(const brisane::NegativeConversionJob& job, const std::filesystem::path& url)
{
    // Both sides go through the same standardization, so the comparison does not hang on how
    // either path was written.
    return standardizedPath(url) == standardizedPath(job.sourceURL()) && !brisane::isRawFile(url);
}

bool recipeUsesPresence(const brisane::NegativeConversionRecipe& recipe)
{
    // Any value other than zero counts, negative ones too: with texture and clarity at 0, one
    // layer with clarity -5 is enough.
    return recipe.texture != 0 || recipe.clarity != 0
           || std::any_of(recipe.maskLayers.begin(), recipe.maskLayers.end(),
                          [](const brisane::MaskLayer& layer) { return layer.texture != 0 || layer.clarity != 0; });
}

bool recipeUsesDehaze(const brisane::NegativeConversionRecipe& recipe)
{
    return recipe.dehaze != 0
           || std::any_of(recipe.maskLayers.begin(), recipe.maskLayers.end(),
                          [](const brisane::MaskLayer& layer) { return layer.dehaze != 0; });
}

}  // namespace quessel
