/*
 * Supplies the shared construction of render stages and the fallbacks for optional abilities. A
 * context that streams no input and an area stage without row runs both throw std::logic_error
 * when asked, so overriding is needed only where the ability exists.
 */
#include "Brisane/engine/pipeline/RenderNode.h"

#include <stdexcept>

namespace brisane {

void ExecutionContext::computeInput(std::size_t, const Band&) const
{
    throw std::logic_error("computeInput: this render streams no input");
}

RenderNode::RenderNode(Kind kind, std::vector<RenderImage> inputs, const PixelRect& extent)
    : kind_(kind), inputs_(std::move(inputs)), extent_(extent)
{
}

RenderNode::~RenderNode() = default;

PointNode::PointNode(std::vector<RenderImage> inputs, const PixelRect& extent)
    : RenderNode(Kind::point, std::move(inputs), extent)
{
}

AreaNode::AreaNode(std::vector<RenderImage> inputs, const PixelRect& extent)
    : RenderNode(Kind::area, std::move(inputs), extent)
{
}

std::unique_ptr<RowRuns> AreaNode::rowRuns(std::span<const ConstBand>, const PixelRect&, const ExecutionContext&) const
{
    throw std::logic_error("rowRuns: this stage computes its output only whole");
}

void AreaNode::renderInRuns(std::span<const ConstBand> inputs, const Band& out, const ExecutionContext& context) const
{
    // The preparation happens once for the whole region; start() inside the callback then gives
    // each band its own run, so bands on different threads share no run.
    const std::unique_ptr<RowRuns> runs = rowRuns(inputs, out.region, context);
    context.forEachBand(out.region, rowRunRows(), [&](const PixelRect& rows) { runs->start()->next(out.subBand(rows)); });
}

}  // namespace brisane
