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

}  // namespace brisane
