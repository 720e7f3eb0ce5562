#include "Brisane/engine/pipeline/RenderNode.h"

namespace brisane {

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
