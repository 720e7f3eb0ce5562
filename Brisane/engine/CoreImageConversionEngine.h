#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "Brisane/engine/PipelineLane.h"
#include "Brisane/engine/pipeline/RenderContext.h"
#include "Brisane/model/FilmType.h"
#include "Brisane/platform/SerialQueue.h"

namespace brisane {

class FaceRectangleDetector;
class Image;
struct CGRectCodable;
struct FilmBaseSample;
struct NegativeAutoAnalysis;
struct NegativeConversionRecipe;
struct QSAnalysisOptions;

// The rendering service of the library: one object owns what a render needs beyond a single
// call: the render context and the white-balance context, the serial render queue on which
// bitmaps are produced, and the pipeline lane on which filter graphs are built. Two engines
// share none of these. Shared by reference, never copied.
//
// The render operations that take a recipe and the analysis (the protocol
// NegativeConversionEngine, the render entry points and the render chain) build on this
// object; the caches keyed by recipes, strokes and dehaze evidence live with them.
class CoreImageConversionEngine {
public:
    static constexpr const char* renderQueueLabel = "com.orvel.Quessel.render";

    // Version identifiers stamped into recipes, thumbnail-analysis records and sidecars.
    static constexpr const char* qsAnalysisVersion = "qs-analysis-v7";
    static constexpr const char* qsFilmTypeDetectorVersion = "qs-film-type-v2";
    static constexpr const char* qsConversionProfileVersion = "qs-profile-v4";
    // "qs-profile-v1" to "qs-profile-v4", built once at first use.
    static const std::set<std::string>& knownConversionProfileVersions();

    // Tuning constants of the conversion profile.
    static constexpr double printGamma = 0.6;
    static constexpr double toe = 0.12;
    static constexpr double blueYellowStrength = 0.6;
    static constexpr double skinRedGreenTarget = 1.36;
    static constexpr double skinAnchorWeight = 0.5;

    explicit CoreImageConversionEngine(bool hardSceneMasksAtZeroEdge);
    CoreImageConversionEngine(const CoreImageConversionEngine&) = delete;
    CoreImageConversionEngine& operator=(const CoreImageConversionEngine&) = delete;

    bool hardSceneMasksAtZeroEdge() const { return hardSceneMasksAtZeroEdge_; }
    // Every bitmap read-back of previews, exports, mask previews and healed sources.
    const RenderContext& context() const { return context_; }
    // Float read-backs of the white-balance and range-mask measurements.
    const RenderContext& whiteBalanceContext() const { return whiteBalanceContext_; }
    SerialQueue& renderQueue() { return renderQueue_; }
    PipelineLane& pipelineLane() { return pipelineLane_; }

    // The automatic analysis of a negative and the film-base sampling (Brisane/analysis/). Each
    // call runs as one work item on the render queue and blocks its caller until the item has
    // run to its end, so analyses and samplings of one engine never overlap; never call them
    // from the render queue itself. Errors: EngineError analysisFailed, QSFilmBaseSampleError.
    // `analyze` is qsAnalyzeNegative with QSAnalysisOptions::compatibilityDefault(); the analysis
    // finds faces with `faces`, or with the OpenCV cascade detector when none is given.
    NegativeAutoAnalysis qsAnalyzeNegative(const Image& source, const QSAnalysisOptions& options,
                                           const FaceRectangleDetector* faces = nullptr);
    NegativeAutoAnalysis analyze(const Image& source);
    FilmBaseSample qsFilmBaseSample(const Image& source, const CGRectCodable& normalizedRect);
    // The film type a recipe renders with: colour negative for the identity stage, else the
    // recipe's own choice, else the analysis's verdict (uncertain renders as black-and-white).
    // Throws EngineError filmTypeAnalysisRequired for an automatic recipe without an analysis.
    static FilmType resolvedFilmType(const NegativeConversionRecipe& recipe, const NegativeAutoAnalysis* analysis);

    // The density curve of one channel (EngineNumerics.h), with the profile's print gamma and toe.
    static double densityCurve(double t, double tWhite, double tBase, std::optional<double> gammaOverride);

    // Process-wide counts of the stages that ran their kernel (each read and raised under its
    // own lock; they only grow).
    static std::int64_t clippedChannelStageEngagementCount();
    static std::int64_t luminanceStageEngagementCount();
    static void recordClippedChannelStageEngagement();
    static void recordLuminanceStageEngagement();

private:
    bool hardSceneMasksAtZeroEdge_;
    RenderContext context_;
    RenderContext whiteBalanceContext_;
    SerialQueue renderQueue_;
    PipelineLane pipelineLane_;
};

}  // namespace brisane
