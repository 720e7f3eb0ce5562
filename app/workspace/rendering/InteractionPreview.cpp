#include "app/workspace/rendering/InteractionPreview.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "app/workspace/WorkspaceModel.h"

namespace quessel {

namespace {

// Witnesses of the marked bitmaps; the dead ones are dropped at every mark, so the list holds
// about as many as there are frames whose preview is such a stand-in.
struct MarkedPreviews {
    std::mutex mutex;
    std::vector<brisane::ImageWitness> witnesses;
};

MarkedPreviews& markedPreviews()
{
    static MarkedPreviews marked;
    return marked;
}

}  // namespace

void markInteractionPreview(const brisane::Image& preview)
{
    if (preview.isNull())
        return;
    MarkedPreviews& marked = markedPreviews();
    const std::lock_guard lock(marked.mutex);
    std::erase_if(marked.witnesses, [](const brisane::ImageWitness& witness) { return !witness.isAlive(); });
    marked.witnesses.push_back(preview.witness());
}

bool isInteractionPreview(const brisane::Image& preview)
{
    if (preview.isNull())
        return false;
    const brisane::ImageWitness witness = preview.witness();
    MarkedPreviews& marked = markedPreviews();
    const std::lock_guard lock(marked.mutex);
    return std::ranges::any_of(marked.witnesses,
                               [&](const brisane::ImageWitness& known) { return known.vouchesForSameImage(witness); });
}

bool showsInteractionPreview(const WorkspaceModel& model, const brisane::Uuid& frame)
{
    const auto& previews = model.renderedPreviews();
    auto preview = previews.find(frame);
    return preview != previews.end() && isInteractionPreview(preview->second);
}

bool proxyStandsInForSource(const brisane::Image& proxy, const brisane::Image& source, const brisane::Image& stageImage)
{
    return !proxy.isNull() && stageImage.isSameImage(source) && proxy.width() < source.width();
}

}  // namespace quessel
