#include "Brisane/engine/pipeline/PointRun.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "Brisane/engine/pipeline/RenderNode.h"

namespace brisane {

namespace {

// Pixels per block of `apply`: a block and one buffer per stage stay in the second-level cache.
constexpr int blockPixels = 4096;

// Adds `node` and the stages it reads to `order`, inputs first; false when something on the way
// is not a stage a run may hold.
bool collectStages(const RenderNode* node, const RenderNode* input, std::vector<const PointNode*>& order)
{
    if (node == input)
        return true;
    if (node == nullptr || node->kind() != RenderNode::Kind::point || node->inputs().empty())
        return false;
    const auto* point = static_cast<const PointNode*>(node);
    if (std::find(order.begin(), order.end(), point) != order.end())
        return true;
    if (point->sparseInput() || point->readsByPlace())
        return false;
    for (const RenderImage& stageInput : node->inputs())
        if (!collectStages(stageInput.node().get(), input, order))
            return false;
    order.push_back(point);
    return true;
}

}  // namespace

PointRun::PointRun(RenderImage input, RenderImage result, std::vector<const PointNode*> stages)
    : input_(std::move(input)), result_(std::move(result)), stages_(std::move(stages))
{
}

std::optional<PointRun> PointRun::between(const RenderImage& input, const RenderImage& result)
{
    if (input.isNull() || result.isNull() || result.isSameImage(input))
        return std::nullopt;
    std::vector<const PointNode*> stages;
    if (!collectStages(result.node().get(), input.node().get(), stages))
        return std::nullopt;
    return PointRun(input, result, std::move(stages));
}

bool PointRun::stagesCover(const PixelRect& region) const
{
    return std::all_of(stages_.begin(), stages_.end(), [&](const PointNode* stage) { return stage->extent().contains(region); });
}

void PointRun::apply(float* pixels, std::size_t count) const
{
    const std::size_t blocks = (count + blockPixels - 1) / blockPixels;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, blocks, 1), [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t b = range.begin(); b != range.end(); ++b) {
            const std::size_t first = b * blockPixels;
            applyToBlock(pixels + 4 * first, int(std::min<std::size_t>(blockPixels, count - first)));
        }
    });
}

void PointRun::applyOnThisThread(float* pixels, std::size_t count) const
{
    for (std::size_t first = 0; first < count; first += blockPixels)
        applyToBlock(pixels + 4 * first, int(std::min<std::size_t>(blockPixels, count - first)));
}

// The block as one row of pixels: every stage computes its row from the rows of its inputs
// (the block itself for the run's input), the last one's row is copied back.
void PointRun::applyToBlock(float* pixels, int count) const
{
    const PixelRect row{0, 0, count, 1};
    const std::ptrdiff_t stride = 4 * std::ptrdiff_t(count);
    // Every stage writes its whole row before a later one reads it: the rows are taken as they
    // come, not zeroed.
    const std::unique_ptr<float[]> rows(new float[stages_.size() * std::size_t(stride)]);
    std::unordered_map<const RenderNode*, ConstBand> computed;
    computed.emplace(input_.node().get(), ConstBand{row, pixels, stride});
    std::vector<ConstBand> views;
    for (std::size_t s = 0; s < stages_.size(); ++s) {
        views.clear();
        for (const RenderImage& stageInput : stages_[s]->inputs())
            views.push_back(computed.at(stageInput.node().get()));
        const Band out{row, rows.get() + s * std::size_t(stride), stride};
        stages_[s]->run(views, out);
        computed.emplace(stages_[s], out);
    }
    std::memcpy(pixels, rows.get() + (stages_.size() - 1) * std::size_t(stride), sizeof(float) * std::size_t(stride));
}

}  // namespace brisane
