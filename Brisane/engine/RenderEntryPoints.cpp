/*
 * Holds the public ways into rendering: preview, export and healing of a source. Preview and
 * export first check for cancellation on the pipeline lane, build their graph there and then have
 * it read back into a bitmap. Healing skips the lane and works wholly inside one job on the render
 * queue, turning the image into pixels after each batch of spots.
 */
#include <algorithm>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/EngineError.h"
#include "Brisane/engine/EngineReadBack.h"
#include "Brisane/engine/ExportScaling.h"
#include "Brisane/engine/WorkingSpaceSource.h"
#include "Brisane/engine/stages/LegacySpotHealing.h"
#include "Brisane/io/CancellationError.h"

namespace brisane {

namespace {

void checkCancellation(const CancellationToken& cancellation)
{
    if (cancellation.isCancelled())
        throw CancellationError();
}

}  // namespace

Image CoreImageConversionEngine::renderPreview(const Image& from, const NegativeConversionRecipe& recipe,
                                               const std::optional<NegativeAutoAnalysis>& analysis,
                                               const CancellationToken& cancellation)
{
    // The added arguments stand for no component masks, full detail and no frame rectangle; their
    // number selects the longer overload below.
    return renderPreview(from, recipe, analysis, {}, 1.0, std::nullopt, cancellation);
}

Image CoreImageConversionEngine::renderPreview(const Image& from, const NegativeConversionRecipe& recipe,
                                               const std::optional<NegativeAutoAnalysis>& analysis,
                                               const ComponentMaskBitmaps& componentMasks, double detailScale,
                                               const std::optional<Rect>& frameRect,
                                               const CancellationToken& cancellation)
{
    // A lane job of its own: it waits its turn behind earlier jobs, so a request cancelled
    // meanwhile ends here, before render hops onto the lane again to build the graph.
    pipelineLane_.run([&] { checkCancellation(cancellation); });
    return render(from, recipe, analysis, componentMasks, detailScale, frameRect, cancellation);
}

Image CoreImageConversionEngine::renderExport(const Image& from, const NegativeConversionRecipe& recipe,
                                              const std::optional<NegativeAutoAnalysis>& analysis,
                                              std::optional<int> maxLongEdge, const CancellationToken& cancellation)
{
    return renderExport(from, recipe, analysis, maxLongEdge, ComponentMaskBitmaps{}, cancellation);
}

Image CoreImageConversionEngine::renderExport(const Image& from, const NegativeConversionRecipe& recipe,
                                              const std::optional<NegativeAutoAnalysis>& analysis,
                                              std::optional<int> maxLongEdge,
                                              const ComponentMaskBitmaps& componentMasks,
                                              const CancellationToken& cancellation)
{
    // Carries both images out of the lane job, since the read-back takes the unscaled positive as
    // well as the scaled one.
    struct Graph {
        RenderImage positive;
        RenderImage toReadBack;
    };
    const Graph graph = pipelineLane_.run([&] {
        checkCancellation(cancellation);
        // A long edge under one pixel has no image to scale to.
        if (maxLongEdge && *maxLongEdge < 1)
            throw EngineError(EngineError::Case::exportRenderFailed);
        // Already on the lane here, so the run inside pipelineImage executes in place; queueing
        // would make the job wait for itself.
        RenderImage positive = pipelineImage(from, recipe, analysis, componentMasks, 1.0, std::nullopt, cancellation);
        return Graph{positive, exportScaledImage(positive, maxLongEdge)};
    });
    // Once queued, an export is read back whatever happens to its caller.
    return readBackExportImage(*this, graph.toReadBack, graph.positive);
}

Image CoreImageConversionEngine::renderHealedSource(const Image& from, const std::vector<HealSpot>& spots)
{
    // Without spots the source comes back untouched, in its own depth rather than 16-bit.
    return renderQueue_.sync([&] {
        if (spots.empty())
            return from;
        // Batches of ten keep each graph small; every batch is realised before the next.
        constexpr std::size_t batchSize = 10;
        Image current = from;
        // 23 spots make the batches 0–10, 10–20 and 20–23. Each batch starts from the bitmap the
        // previous one produced, so later spots see earlier repairs.
        for (std::size_t start = 0; start < spots.size(); start += batchSize) {
            const std::size_t end = std::min(spots.size(), start + batchSize);
            const std::vector<HealSpot> batch(spots.begin() + std::ptrdiff_t(start), spots.begin() + std::ptrdiff_t(end));
            const RenderImage healed = applyLegacySpotHealing(workingSpaceImage(current), batch);
            // Written in the colour space it was read from, so that the next batch decodes it the
            // same way and the final result keeps the source's space. The bitmap is null if there
            // is no conversion back to that space.
            Image bitmap = bitmapInColorSpace(context_, healed, healed.extent(), PixelDepth::uint16, current.colorSpace());
            if (bitmap.isNull())
                throw EngineError(EngineError::Case::renderFailed);
            current = bitmap;
        }
        return current;
    });
}

}  // namespace brisane
