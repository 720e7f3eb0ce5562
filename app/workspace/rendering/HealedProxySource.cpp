// The frame's proxy with its heal spots, for the denoise stage's proxy path: the stored proxy
// when the recipe has no spots, else the healed full-size image scaled to the proxy's size and
// kept in its own single-slot cache. A result whose frame, spots, file or (for model spots)
// analysis changed during the scaling is dropped as a cancellation.

#include "Brisane/io/CancellationError.h"
#include "Brisane/io/ImageTransforms.h"
#include "Brisane/io/InputSourceSelection.h"
#include "Brisane/model/QSAnalysisOptions.h"
#include "app/platform/Task.h"
#include "app/platform/WorkerCall.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/persistence/StandardizedPath.h"
#include "app/workspace/rendering/PreviewValueTypes.h"

namespace quessel {

namespace {

constexpr int proxyMaxPixelSize = 2048;

}  // namespace

Task<std::optional<brisane::Image>> WorkspaceModel::healedProxySource(brisane::Uuid frame,
                                                                      brisane::NegativeConversionRecipe recipe,
                                                                      brisane::Image healedImage,
                                                                      std::filesystem::path decodeURL,
                                                                      brisane::QSAnalysisOptions analysisKey)
{
    const std::vector<brisane::HealSpot>& spots = recipe.spots;
    if (spots.empty()) {
        auto proxy = state_->proxySources.find(frame);
        co_return proxy == state_->proxySources.end() ? std::nullopt : std::optional(proxy->second);
    }
    if (const std::optional<SpotsImageCache>& cached = state_->healedProxyCache;
        cached && cached->jobID == frame && cached->spots == spots)
        co_return cached->image;

    auto scale = [image = std::move(healedImage)] { return brisane::downsampled(image, proxyMaxPixelSize); };
    std::optional<brisane::Image> proxy = co_await onWorker(WorkerLane::interactive, std::move(scale));
    if (!proxy)
        co_return std::nullopt;
    if (thisTask::isCancelled())
        throw brisane::CancellationError();
    const brisane::NegativeConversionJob* now = job(frame);
    if (!now || now->recipe.spots != spots
        || standardizedPath(brisane::qsSourceURL(*now, now->recipe.qsInputSource)) != standardizedPath(decodeURL))
        throw brisane::CancellationError();
    if (healSpotsNeedModel(spots)) {
        auto key = state_->analysisKeys.find(frame);
        if (key == state_->analysisKeys.end() || key->second != analysisKey)
            throw brisane::CancellationError();
    }
    setHealedProxyCache(SpotsImageCache{frame, spots, *proxy});
    co_return proxy;
}

}  // namespace quessel
