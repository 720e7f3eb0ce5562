#pragma once

#include <memory>

#include "Brisane/engine/pipeline/PixelRect.h"

namespace brisane {

class RenderNode;

// A lazily evaluated image of the engine (the counterpart of a Core Image image): a recipe of
// stages over sources, with an extent. Building one computes nothing; `render` (Render.h)
// produces pixels for the region asked for. Outside its extent an image is transparent black.
// Copies share the stages; an image is immutable and may be used from any thread.
class RenderImage {
public:
    RenderImage() = default;  // the null image
    explicit RenderImage(std::shared_ptr<const RenderNode> node);

    bool isNull() const { return node_ == nullptr; }
    explicit operator bool() const { return !isNull(); }
    const PixelRect& extent() const;
    const std::shared_ptr<const RenderNode>& node() const { return node_; }
    bool isSameImage(const RenderImage& other) const { return node_ == other.node_; }

    // The same pixels inside `rect`, transparent outside it; the extent becomes the intersection.
    RenderImage cropped(const PixelRect& rect) const;
    // Edge pixels repeated outward without end: the extent becomes infinite. The edge policy
    // that blurs, morphology and resampling of the chain ask for before they run.
    RenderImage clampedToExtent() const;

private:
    std::shared_ptr<const RenderNode> node_;
};

}  // namespace brisane
