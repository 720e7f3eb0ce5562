// The engine's analysis entry points: each runs its body as one work item on the render queue.

#include "Brisane/analysis/FaceRectangleDetector.h"
#include "Brisane/analysis/FilmBasePatchSampling.h"
#include "Brisane/analysis/NegativeAnalysis.h"
#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/EngineError.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/model/QSAnalysisOptions.h"

namespace brisane {

// A null `faces` selects the shared default detector. The lambda may capture by reference because
// sync hands back the result before this function returns.
NegativeAutoAnalysis CoreImageConversionEngine::qsAnalyzeNegative(const Image& source,
                                                                  const QSAnalysisOptions& options,
                                                                  const FaceRectangleDetector* faces)
{
    const FaceRectangleDetector& detector = faces ? *faces : defaultFaceRectangleDetector();
    return renderQueue().sync([&] { return performNegativeAnalysis(source, options, detector); });
}

NegativeAutoAnalysis CoreImageConversionEngine::analyze(const Image& source)
{
    return qsAnalyzeNegative(source, QSAnalysisOptions::compatibilityDefault());
}

// The AnalysisSource is built inside the work item, so preparing the source also takes its turn on
// the render queue.
FilmBaseSample CoreImageConversionEngine::qsFilmBaseSample(const Image& source, const CGRectCodable& normalizedRect)
{
    return renderQueue().sync([&] { return measureFilmBasePatch(AnalysisSource(source), normalizedRect); });
}

// The order of the tests decides when an analysis is needed: only an automatic film type outside
// the identity stage reads it, so other recipes may pass null.
FilmType CoreImageConversionEngine::resolvedFilmType(const NegativeConversionRecipe& recipe,
                                                     const NegativeAutoAnalysis* analysis)
{
    // The identity stage overrides even a film type set explicitly in the recipe.
    if (recipe.conversionStage == ConversionStage::identity)
        return FilmType::colorNegative;
    if (recipe.filmType != FilmType::automatic)
        return recipe.filmType;
    if (!analysis)
        throw EngineError(EngineError::Case::filmTypeAnalysisRequired);
    // Any classification other than colorNegative is treated as black and white.
    return analysis->filmTypeDetection.classification == QSFilmTypeClassification::colorNegative
               ? FilmType::colorNegative
               : FilmType::blackAndWhite;
}

}  // namespace brisane
