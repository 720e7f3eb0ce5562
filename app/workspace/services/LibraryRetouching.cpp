/*
 * Gathers the library's denoise, sharpen and heal operations behind one port. Denoise passes and
 * heal compositors are owned by the caller and handed in with each call; the sharpen conversions
 * and the blend are static functions needing no such object. The only state kept here is the
 * engine given to each compositor it makes, so a compositor has to be made first and then passed
 * back to bake healed spots.
 */
#include "app/workspace/services/LibraryServices.h"

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/retouch/HealCompositor.h"
#include "Brisane/retouch/MLTileRuntime.h"
#include "Brisane/retouch/SharpenDomain.h"
#include "app/workspace/ports/RetouchingPort.h"

namespace quessel {

namespace {

// The retouching library as it is: every call is the library's own, on its own queues.
class LibraryRetouching final : public RetouchingPort {
public:
    // The compositor's filter healing runs on an engine of its own (its queues and caches),
    // made as the preview engine is.
    LibraryRetouching()
        : healEngine_(std::make_shared<brisane::CoreImageConversionEngine>(true))
    {
    }

    // Every compositor made here shares the one heal engine. Shared ownership lets a compositor
    // outlive this port without losing that engine.
    std::shared_ptr<brisane::HealCompositor> makeHealCompositor(
        std::shared_ptr<const brisane::MLTileRuntime> runtime) override
    {
        return std::make_shared<brisane::HealCompositor>(healEngine_, std::move(runtime));
    }

    brisane::Image processedImage(const brisane::DenoisePass& pass, const brisane::Image& source,
                                  const ProgressHandler& onProgress,
                                  const brisane::CancellationToken& cancellation) override
    {
        return pass.denoisedImage(source, onProgress, cancellation);
    }

    // Takes the previous denoised image and the changed rectangles, so that a small edit need not
    // mean processing the whole frame. The result is its own type rather than a plain image, and
    // `allowFullFallback` carries the caller's consent to a full run.
    brisane::DenoisePass::LocalUpdateResult updatedDenoisedImage(
        const brisane::DenoisePass& pass, const brisane::Image& source, const brisane::Image& previousDenoised,
        const std::vector<brisane::Rect>& dirtyRects, bool allowFullFallback, const ProgressHandler& onProgress,
        const brisane::CancellationToken& cancellation) override
    {
        return pass.updatedDenoisedImage(source, previousDenoised, dirtyRects, allowFullFallback, onProgress,
                                         cancellation);
    }

    brisane::Image sharpenAutoPositive(const brisane::Image& negative, const brisane::NegativeAutoAnalysis& analysis,
                                       brisane::FilmType filmType,
                                       const brisane::CancellationToken& cancellation) override
    {
        return brisane::SharpenDomain::autoPositive(negative, analysis, filmType, cancellation);
    }

    // Takes the untouched negative as well as the sharpened image, because `amount` and `mode`
    // combine the two. Analysis and film type are passed again, as nothing from the automatic
    // positive step is remembered here.
    brisane::Image sharpenedNegative(const brisane::Image& negative, const brisane::Image& sharpened, double amount,
                                     brisane::DenoisePass::BlendMode mode,
                                     const brisane::NegativeAutoAnalysis& analysis, brisane::FilmType filmType,
                                     const brisane::CancellationToken& cancellation) override
    {
        return brisane::SharpenDomain::sharpenedNegative(negative, sharpened, amount, mode, analysis, filmType,
                                                         cancellation);
    }

    // Needs only the two images, not the pass that made the processed one, so a new amount or mode
    // can be applied without processing again.
    brisane::Image blended(const brisane::Image& original, const brisane::Image& processed, double amount,
                           brisane::DenoisePass::BlendMode mode,
                           const brisane::CancellationToken& cancellation) override
    {
        return brisane::DenoisePass::blended(original, processed, amount, mode, cancellation);
    }

    // The engine and tile runtime come with the compositor, so the ones used are those it was made
    // with.
    brisane::Image bakeHealedSource(const brisane::HealCompositor& compositor, const brisane::Image& source,
                                    const std::vector<brisane::HealSpot>& spots,
                                    const std::optional<brisane::NegativeAutoAnalysis>& analysis,
                                    std::optional<brisane::FilmType> filmType,
                                    const brisane::CancellationToken& cancellation) override
    {
        return compositor.bakeHealedSource(source, spots, analysis, filmType, cancellation);
    }

private:
    // Held through the general engine interface and shared rather than owned outright, since
    // compositors keep their own hold on it.
    std::shared_ptr<brisane::NegativeConversionEngine> healEngine_;
};

}  // namespace

std::shared_ptr<RetouchingPort> makeLibraryRetouching()
{
    return std::make_shared<LibraryRetouching>();
}

}  // namespace quessel
