#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "Brisane/engine/ComponentMaskBitmaps.h"
#include "Brisane/engine/NegativeConversionEngine.h"
#include "Brisane/engine/PipelineLane.h"
#include "Brisane/engine/dehaze/DehazeEvidenceCache.h"
#include "Brisane/engine/dehaze/DehazeInputMemo.h"
#include "Brisane/engine/masks/BrushRasterCache.h"
#include "Brisane/engine/masks/RangeCubeMemo.h"
#include "Brisane/engine/pipeline/RenderContext.h"
#include "Brisane/model/FilmType.h"
#include "Brisane/engine/pipeline/RenderImage.h"
#include "Brisane/platform/Rect.h"
#include "Brisane/platform/SerialQueue.h"

namespace brisane {

class FaceRectangleDetector;
class Image;
class WhiteBalanceMeasurementScope;
enum class AutomaticWhiteBalanceMode;
struct AutomaticWhiteBalanceResult;
struct CGRectCodable;
struct FilmBaseSample;
struct MaskComponent;
struct MaskLayer;
struct NegativeAutoAnalysis;
struct NegativeConversionRecipe;
struct QSAnalysisOptions;
struct RangeMaskPatchMeasurement;
struct RangeMaskRegionMeasurement;
struct WhiteBalancePatchMeasurement;
struct WhiteBalanceSolution;

// The rendering service of the library: one object owns what a render needs beyond a single
// call: the render context and the white-balance context, the serial render queue on which
// bitmaps are produced, the pipeline lane on which filter graphs are built, and its four caches
// (dehaze airlight evidence, dehaze input, range-mask lattices, brush rasters). Two engines
// share none of these; they share the dehaze evidence queue (DehazeEvaluator.h).
// Shared by reference, never copied.
//
// Its render operations (the protocol NegativeConversionEngine, the render entry points and the
// render chain) are synchronous calls that block their background caller: graphs are built on
// the pipeline lane, pixels are produced on the render queue, one read-back at a time in
// submission order. None may be called from the lane or the render queue themselves.
class CoreImageConversionEngine final : public NegativeConversionEngine {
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
    NegativeAutoAnalysis analyze(const Image& source) override;
    FilmBaseSample qsFilmBaseSample(const Image& source, const CGRectCodable& normalizedRect);
    // The film type a recipe renders with: colour negative for the identity stage, else the
    // recipe's own choice, else the analysis's verdict (uncertain renders as black-and-white).
    // Throws EngineError filmTypeAnalysisRequired for an automatic recipe without an analysis.
    static FilmType resolvedFilmType(const NegativeConversionRecipe& recipe, const NegativeAutoAnalysis* analysis);

    // --- measurements of the positive (Brisane/analysis/) ---
    //
    // Points and rectangles are normalised to the unrotated, uncropped source: x from 0 at the
    // left to 1 at the right, y from 0 at the top to 1 at the bottom. Each measurement builds its
    // measuring image on the pipeline lane (the render chain at detail scale 1 over the whole
    // frame, without framing and mask layers), where alone it looks at `cancellation`, then runs
    // its body as one work item on the render queue: measurements, solves and analyses of one
    // engine never overlap. Errors of the chain pass through unchanged.

    // The white-balance patch at `sourcePoint` (WhiteBalancePatchStatistics.h) on the measuring
    // image of `scope` (WhiteBalanceMeasurementImage.h). Throws WhiteBalanceError,
    // CancellationError and the errors of the chain and the layer stage.
    WhiteBalancePatchMeasurement measureWhiteBalancePatch(const Image& source, const NegativeConversionRecipe& recipe,
                                                          const std::optional<NegativeAutoAnalysis>& analysis,
                                                          Point sourcePoint, const WhiteBalanceMeasurementScope& scope,
                                                          const CancellationToken& cancellation = CancellationToken());
    // The temperature and tint that neutralise the measured colour, from the given start
    // (WhiteBalanceSolver.h): every outcome is a status, never an error. Ignores cancellation.
    WhiteBalanceSolution solveWhiteBalance(const WhiteBalancePatchMeasurement& measurement, double startingTemperature,
                                           double startingTint);
    // The automatic white balance over the grid of the global measuring image, solved from the
    // recipe's own temperature and tint (AutomaticWhiteBalance.h). Throws WhiteBalanceError,
    // CancellationError and the errors of the chain.
    AutomaticWhiteBalanceResult automaticWhiteBalance(const Image& source, const NegativeConversionRecipe& recipe,
                                                      const std::optional<NegativeAutoAnalysis>& analysis,
                                                      AutomaticWhiteBalanceMode mode,
                                                      const CancellationToken& cancellation = CancellationToken());
    // Range-mask samples of a point and of a box of the positive with every global adjustment
    // (RangeMaskSampling.h). Throw RangeMaskSampleError, CancellationError and the errors of
    // the chain.
    RangeMaskPatchMeasurement measureRangeMaskPatch(const Image& source, const NegativeConversionRecipe& recipe,
                                                    const std::optional<NegativeAutoAnalysis>& analysis,
                                                    Point sourcePoint,
                                                    const CancellationToken& cancellation = CancellationToken());
    RangeMaskRegionMeasurement measureRangeMaskRegion(const Image& source, const NegativeConversionRecipe& recipe,
                                                      const std::optional<NegativeAutoAnalysis>& analysis,
                                                      const Rect& sourceRect,
                                                      const CancellationToken& cancellation = CancellationToken());

    // --- NegativeConversionEngine ---

    Image renderPreview(const Image& from, const NegativeConversionRecipe& recipe,
                        const std::optional<NegativeAutoAnalysis>& analysis,
                        const CancellationToken& cancellation = CancellationToken()) override;
    // The export body with no component masks.
    Image renderExport(const Image& from, const NegativeConversionRecipe& recipe,
                       const std::optional<NegativeAutoAnalysis>& analysis, std::optional<int> maxLongEdge,
                       const CancellationToken& cancellation = CancellationToken()) override;
    // Queued on the render queue: `from` itself when there are no spots; otherwise the spots in
    // batches of ten, each batch healed by the filter healing (whatever heal engine a spot
    // names) and realised as a 16-bit RGBA bitmap in the colour space of `from` before the
    // next. Throws EngineError renderFailed when a batch cannot be realised; nothing partial
    // is returned.
    Image renderHealedSource(const Image& from, const std::vector<HealSpot>& spots) override;

    // --- render entry points ---

    // The preview of the region `frameRect` (origin top left, in source pixels; absent for the
    // whole image) at `detailScale` (the source's scale relative to full resolution), with the
    // bitmaps of the recipe's semantic mask components: an 8-bit sRGB RGBA bitmap of the whole
    // oriented and cropped frame. Cancelled before the lane or while its read-back waits in
    // the render queue: CancellationError, nothing rendered. Errors of the chain; EngineError
    // renderFailed when no bitmap can be made.
    Image renderPreview(const Image& from, const NegativeConversionRecipe& recipe,
                        const std::optional<NegativeAutoAnalysis>& analysis, const ComponentMaskBitmaps& componentMasks,
                        double detailScale, const std::optional<Rect>& frameRect,
                        const CancellationToken& cancellation = CancellationToken());
    // The export at full detail: a 16-bit sRGB RGBA bitmap, scaled down with Lanczos to
    // `maxLongEdge` on its long side when it is longer (ExportScaling.h). The cancellation is
    // checked only before the graph is built: once queued, an export is always read back.
    // Throws EngineError exportRenderFailed for a `maxLongEdge` under 1 and when the positive is
    // transparent at all 25 probe points, renderFailed when no bitmap can be made, and the
    // errors of the chain.
    Image renderExport(const Image& from, const NegativeConversionRecipe& recipe,
                       const std::optional<NegativeAutoAnalysis>& analysis, std::optional<int> maxLongEdge,
                       const ComponentMaskBitmaps& componentMasks,
                       const CancellationToken& cancellation = CancellationToken());

    // --- render chain ---

    // The positive of `source` as a lazy engine image whose extent is the oriented and cropped
    // frame; built on the pipeline lane (in place when called there), no pixel rendered. The
    // stages, in order: source; filter healing of the spots without a heal engine; film type;
    // base inversion (BaseInversionPlan.h); the frame-wide adjustments; the local adjustment
    // layers; orientation and crop. Throws CancellationError (checked after the source, the
    // healing, the inversion, several adjustments and the layers), EngineError
    // filmTypeAnalysisRequired, unknownProfileVersion and the errors of the stages.
    RenderImage pipelineImage(const Image& source, const NegativeConversionRecipe& recipe,
                              const std::optional<NegativeAutoAnalysis>& analysis,
                              const ComponentMaskBitmaps& componentMasks, double detailScale,
                              const std::optional<Rect>& frameRect,
                              const CancellationToken& cancellation = CancellationToken());
    // The preview form of the chain: the chain, a cancellation check, then one work item on the
    // render queue that renders the 8-bit sRGB bitmap unless the request was cancelled while it
    // waited.
    Image render(const Image& source, const NegativeConversionRecipe& recipe,
                 const std::optional<NegativeAutoAnalysis>& analysis, const ComponentMaskBitmaps& componentMasks,
                 double detailScale, const std::optional<Rect>& frameRect,
                 const CancellationToken& cancellation = CancellationToken());

    // --- layer masks ---
    //
    // A mask is a lazy grey image (red = green = blue, alpha 1), 1 where a layer's adjustments
    // apply fully, cropped to the rectangle `rect` it covers; the null image means no mask.
    // Positions of a component (fractions of the width from the left, of the height from the
    // top) land at (rect.x + x · w, rect.y + (1 − y) · h); brush rasters and semantic bitmaps
    // are placed at the image origin and scaled to w × h. Sizes are relative to the rectangle,
    // so a layer gives the same mask, resampled, at any render resolution. These functions
    // run on whichever queue renders (lane or render queue, at the same time too): the shared
    // state they touch is the range-cube memo and the brush raster cache, each behind its own
    // lock and never built under it.

    // The mask of one component, by kind (a component that cannot be built gives none):
    //   linearGradient  the smooth gradient from start (1) to end (0); none when the two map
    //                   less than half a pixel apart in both directions;
    //   radialGradient  an ellipse of semi-axes max(radiusX, 0.002) · w and max(radiusY, 0.002) · h
    //                   about the centre, turned clockwise by radialAngleDegrees, 1 inside the
    //                   inner ellipse (0.98 of the outer for a feather up to 0.02, else
    //                   1 − min(feather, 1)) fading to 0 at its edge;
    //   brush           the component's raster (rasterizeBrushStrokes) scaled onto the rectangle;
    //   luminanceRange, colorRange  the range mask of the component's range semantics version
    //                   evaluated on `rangeSource` (RangeCubes.h); no edge feather;
    //   semantic kinds  the component's bitmap in `componentMasks`: used as it is when its size
    //                   is the rectangle's (truncated to whole pixels), else upsampled along
    //                   `guide` (or just scaled when that falls short of the rectangle); scene
    //                   masks (sky, land, water, vegetation, buildings) are made two-valued
    //                   when the engine hardens them and the edge feather is exactly 0.
    // Every kind but the ranges then gets the component's edge feather (RangeMaskBuilders.h).
    RenderImage componentMask(const MaskComponent& component, const RenderImage& guide, const RenderImage& rangeSource,
                              const ComponentMaskBitmaps& componentMasks, const PixelRect& rect);

    // The layer's components combined in order: the first usable one starts the mask whatever
    // its mode; then add takes the maximum, intersect the product, subtract A · (1 − m); an
    // intersect or subtract with nothing before it is dropped. A component is inverted by its
    // own `inverted`; a background component by the opposite; a semantic component that would
    // be inverted while its stored bitmap is empty is skipped (an empty selection never becomes
    // a full one), and masks known to be empty keep the whole layer from being inverted into a
    // full one. Finally the layer's `inverted` inverts the result. None when nothing is left.
    RenderImage composeLayerMask(const MaskLayer& layer, const RenderImage& guide, const RenderImage& rangeSource,
                                 const ComponentMaskBitmaps& componentMasks, const PixelRect& rect);

    // The overlay of a layer's mask for the canvas, rendered where it is called (the render
    // queue): the brush components of the recipe's layers and of `layer` are retained, the
    // layer's mask (black where it has none) takes the frame's orientation, straightening and
    // crop, and is rendered as an opaque grey 8-bit sRGB RGBA bitmap, white where the layer
    // applies. Throws EngineError renderFailed when no bitmap can be made.
    Image maskPreviewImage(const NegativeConversionRecipe& recipe, const MaskLayer& layer, const RenderImage& guide,
                           const RenderImage& rangeSource, const ComponentMaskBitmaps& componentMasks,
                           const PixelRect& rect);

    // The mask preview entry point: `layer`'s mask over the whole `source` as the overlay of
    // maskPreviewImage (the frame's preview geometry at detail scale 1). The source is the guide
    // image; a layer with luminance or colour range components first builds, on the lane, the
    // positive of the recipe without framing (no rotation, mirroring, crop or straightening)
    // and without mask layers, whose colours the ranges select; other layers never build the
    // chain. The overlay is rendered on the render queue. Throws CancellationError (before the
    // lane, and inside the chain), the errors of the chain, EngineError renderFailed for a
    // source without pixels or when no bitmap can be made.
    Image renderMaskPreview(const MaskLayer& layer, const NegativeConversionRecipe& recipe, const Image& source,
                            const ComponentMaskBitmaps& componentMasks,
                            const CancellationToken& cancellation = CancellationToken());
    Image renderMaskPreview(const MaskLayer& layer, const NegativeConversionRecipe& recipe, const Image& source,
                            const std::optional<NegativeAutoAnalysis>& analysis,
                            const ComponentMaskBitmaps& componentMasks,
                            const CancellationToken& cancellation = CancellationToken());

    // The brush components in use (BrushRasterCache::retainBrushRasters). Every render calls it
    // with the brush components of all its mask layers before it builds their masks.
    void retainBrushRasters(const std::set<Uuid>& componentIds) { brushRasterCache_.retainBrushRasters(componentIds); }
    RangeCubeMemo& rangeCubeMemo() { return rangeCubeMemo_; }
    BrushRasterCache& brushRasterCache() { return brushRasterCache_; }

    // --- dehaze evidence ---

    // The engine's airlight evidence (DehazeEvidenceCache.h): a lookup that hits only while the
    // bitmaps the key names are alive and the same, and a first-come store. Safe from any thread.
    std::optional<DehazeEvidence> cachedDehazeEvidence(const DehazeEvidenceCacheKey& key) const
    {
        return dehazeEvidenceCache_.cached(key);
    }
    void storeDehazeEvidence(const DehazeEvidenceCacheKey& key, const DehazeEvidence& evidence)
    {
        dehazeEvidenceCache_.store(key, evidence);
    }
    const DehazeEvidenceCache& dehazeEvidenceCache() const { return dehazeEvidenceCache_; }
    // The frame's image before its dehaze and its depth maps, kept across previews
    // (DehazeInputMemo.h). Safe from any thread.
    DehazeInputMemo& dehazeInputMemo() { return dehazeInputMemo_; }

    // The density curve of one channel (EngineNumerics.h), with the profile's print gamma and toe.
    static double densityCurve(double t, double tWhite, double tBase, std::optional<double> gammaOverride);

    // Process-wide counts of the stages that ran their kernel (each read and raised under its
    // own lock; they only grow).
    static std::int64_t clippedChannelStageEngagementCount();
    static std::int64_t luminanceStageEngagementCount();
    static void recordClippedChannelStageEngagement();
    static void recordLuminanceStageEngagement();
    // Process-wide count of dehaze airlight evidence computations (every engine's; only grows).
    static std::int64_t dehazeEvidenceComputationCount();
    static void recordDehazeEvidenceComputation();

private:
    // The measuring image of a white-balance scope, or of range samples when `scope` is null,
    // built on the lane after a cancellation check.
    RenderImage measuringImage(const Image& source, const NegativeConversionRecipe& recipe,
                               const std::optional<NegativeAutoAnalysis>& analysis,
                               const WhiteBalanceMeasurementScope* scope, const CancellationToken& cancellation);

    bool hardSceneMasksAtZeroEdge_;
    RenderContext context_;
    RenderContext whiteBalanceContext_;
    SerialQueue renderQueue_;
    PipelineLane pipelineLane_;
    RangeCubeMemo rangeCubeMemo_;
    BrushRasterCache brushRasterCache_;
    DehazeEvidenceCache dehazeEvidenceCache_;
    DehazeInputMemo dehazeInputMemo_;
};

}  // namespace brisane
