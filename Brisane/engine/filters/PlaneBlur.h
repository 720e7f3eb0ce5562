#pragma once

#include <cstddef>

#include "Brisane/engine/pipeline/PixelMemory.h"
#include "Brisane/engine/pipeline/PixelRect.h"

namespace brisane {

class ExecutionContext;

// One float per pixel over a region: the grey planes of the stages that work on luma alone (a
// quarter of the memory and the work of four components). The values start uninitialised (a
// plane is written whole before it is read) and come from the engine's pixel memory, kept
// between renders (PixelMemory.h); each row is padded with zeros to whole blocks of
// four values and one block more, so blocked kernels may read a block past its last value.
class Plane {
public:
    Plane() = default;
    explicit Plane(const PixelRect& region);

    const PixelRect& region() const { return region_; }
    // The row of y; element 0 is the pixel at region().x.
    float* row(int y) { return values_.get() + std::size_t(y - region_.y) * stride_; }
    const float* row(int y) const { return values_.get() + std::size_t(y - region_.y) * stride_; }
    float at(int x, int y) const { return row(y)[x - region_.x]; }

private:
    PixelRect region_;
    std::size_t stride_ = 0;
    PixelMemory values_;
};

// The part of a plane over `extent` that planeGaussianBlurClampedToExtent reads to blur
// `target` (inside `extent`).
PixelRect planeBlurSourceRegion(double radius, const PixelRect& target, const PixelRect& extent);

// The Gaussian blur of standard deviation `radius` of a plane clamped to `extent` (a position
// outside it reads the nearest edge value), computed over `target` (inside `extent`) from
// `source`, which covers planeBlurSourceRegion. As gaussianBlur blurs four components: the
// sampled kernel up to radius 8 (columns, then the row, taps in ascending order), the coarse
// grid above (cell means in double precision read through the clamp, so a cell far outside
// the extent costs its pixels inside it; the sampled kernel on the cells; bilinear return). A
// radius the blur refuses, or one reaching no neighbour, gives the source's values. Values
// never depend on the target or on the bands.
Plane planeGaussianBlurClampedToExtent(const Plane& source, const PixelRect& extent, double radius,
                                       const PixelRect& target, const ExecutionContext& context);

}  // namespace brisane
