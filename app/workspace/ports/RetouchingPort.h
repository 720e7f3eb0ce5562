#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/io/CancellationToken.h"
#include "Brisane/model/FilmType.h"
#include "Brisane/model/HealSpot.h"
#include "Brisane/platform/Image.h"
#include "Brisane/platform/Rect.h"
#include "Brisane/retouch/DenoisePass.h"

namespace brisane {
class HealCompositor;
class MLTileRuntime;
}  // namespace brisane

namespace quessel {

// What the model needs of the retouching library once the models are loaded: the heal
// compositor it installs, and the pixel work of the denoise and sharpen passes, the heal bake,
// the blends and the sharpen domain. Calls block their background caller and throw the
// library's errors unchanged; each watches `cancellation` as the library does (a model pass
// stops at its next tile with brisane::CancellationError). Progress handlers are called on the
// library's queues.
class RetouchingPort {
public:
    using ProgressHandler = brisane::DenoisePass::ProgressHandler;
    virtual ~RetouchingPort() = default;

    // A compositor over the preview engine, inpainting with `runtime` when there is one.
    virtual std::shared_ptr<brisane::HealCompositor> makeHealCompositor(
        std::shared_ptr<const brisane::MLTileRuntime> runtime) = 0;

    // One pass of the pass's model over the whole image (DenoisePass::denoisedImage).
    virtual brisane::Image processedImage(const brisane::DenoisePass& pass, const brisane::Image& source,
                                          const ProgressHandler& onProgress,
                                          const brisane::CancellationToken& cancellation) = 0;
    // The localized update after heal edits (DenoisePass::updatedDenoisedImage).
    virtual brisane::DenoisePass::LocalUpdateResult updatedDenoisedImage(
        const brisane::DenoisePass& pass, const brisane::Image& source, const brisane::Image& previousDenoised,
        const std::vector<brisane::Rect>& dirtyRects, bool allowFullFallback, const ProgressHandler& onProgress,
        const brisane::CancellationToken& cancellation) = 0;

    // The automatic positive the sharpen model works on (SharpenDomain::autoPositive).
    virtual brisane::Image sharpenAutoPositive(const brisane::Image& negative,
                                               const brisane::NegativeAutoAnalysis& analysis,
                                               brisane::FilmType filmType,
                                               const brisane::CancellationToken& cancellation) = 0;
    // The negative with `amount` of the change the sharpen model made to its automatic positive,
    // in one call without the positive or its blend as whole images
    // (SharpenDomain::sharpenedNegative: composited(negative, blended(P, sharpened), P)).
    virtual brisane::Image sharpenedNegative(const brisane::Image& negative, const brisane::Image& sharpened,
                                             double amount, brisane::DenoisePass::BlendMode mode,
                                             const brisane::NegativeAutoAnalysis& analysis, brisane::FilmType filmType,
                                             const brisane::CancellationToken& cancellation) = 0;
    // A model result mixed with its unprocessed image (DenoisePass::blended).
    virtual brisane::Image blended(const brisane::Image& original, const brisane::Image& processed, double amount,
                                   brisane::DenoisePass::BlendMode mode,
                                   const brisane::CancellationToken& cancellation) = 0;

    // The source with the spots baked in by the compositor (HealCompositor::bakeHealedSource).
    virtual brisane::Image bakeHealedSource(const brisane::HealCompositor& compositor, const brisane::Image& source,
                                            const std::vector<brisane::HealSpot>& spots,
                                            const std::optional<brisane::NegativeAutoAnalysis>& analysis,
                                            std::optional<brisane::FilmType> filmType,
                                            const brisane::CancellationToken& cancellation) = 0;
};

}  // namespace quessel
