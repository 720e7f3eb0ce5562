// The preview caches' order: the frames whose full-size images are held, least recently rendered
// first. Touching a frame makes it the most recent; the full-size images and retouching state of
// frames beyond the four most recent go. Analyses, thumbnails and recipes are not governed by it:
// an evicted frame is decoded again when rendered, not analysed again.

#include <algorithm>

#include "app/workspace/WorkspaceModelState.h"

namespace quessel {

namespace {

constexpr std::size_t previewFramesKept = 4;

}  // namespace

void WorkspaceModel::touchPreviewLRU(const brisane::Uuid& frame)
{
    modifyPreviewLRU([&](FrameIDList& order) {
        std::erase(order, frame);
        order.push_back(frame);
    });
    while (state_->previewLRU.size() > previewFramesKept) {
        const brisane::Uuid evicted = state_->previewLRU.front();
        modifyPreviewLRU([](FrameIDList& order) { order.erase(order.begin()); });
        modifySourcePreviews([&](ImagesByFrame& images) { images.erase(evicted); });
        modifySourcePreviewURLs([&](URLsByFrame& urls) { urls.erase(evicted); });
        modifyRenderedPreviews([&](ImagesByFrame& images) { images.erase(evicted); });
        if (state_->fullPreviewsBehindProxies.contains(evicted))
            modifyFullPreviewsBehindProxies([&](ImagesByFrame& images) { images.erase(evicted); });
        modifyDenoisePreviewFrameJobIDs([&](FrameIDSet& frames) { frames.erase(evicted); });
        modifyDisplaySourcePreviews([&](ImagesByFrame& images) { images.erase(evicted); });
        modifyDisplaySourceTransforms([&](DisplayTransformsByFrame& transforms) { transforms.erase(evicted); });
        modifyProxySources([&](ImagesByFrame& images) { images.erase(evicted); });
        if (state_->healedFullCache && state_->healedFullCache->jobID == evicted)
            setHealedFullCache(std::nullopt);
        if (state_->healedProxyCache && state_->healedProxyCache->jobID == evicted)
            setHealedProxyCache(std::nullopt);
        invalidateDenoiseState(evicted);
        invalidateSharpenState(evicted);
        invalidateLoupeTiles(evicted);
        invalidateSegmentationState(evicted);
        if (state_->rangeMaskFullGuideCache && state_->rangeMaskFullGuideCache->jobID == evicted)
            setRangeMaskFullGuideCache(std::nullopt);
    }
}

}  // namespace quessel
