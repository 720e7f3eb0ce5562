#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "Brisane/engine/pipeline/RenderImage.h"

namespace brisane {

class PointNode;

// The point stages that lead from an image to a result built on it: when every stage between
// them reads only the pixel at its own place, of the image or of another stage of the run
// (no area stage, no other source, no sparse input), the result is a function of each pixel's
// own colour, and the run can compute that function for any colours, not only the image's.
// A colour table of the run (ColorTable.h) is built that way.
class PointRun {
public:
    // The run from `input` to `result`; none when `result` is `input` itself or is not built on
    // it by such stages alone.
    static std::optional<PointRun> between(const RenderImage& input, const RenderImage& result);

    std::size_t stageCount() const { return stages_.size(); }
    // Whether every stage is defined over all of `region`: a render of the result then gives
    // the run's colour at each pixel there (outside a stage's extent it gives transparent black).
    bool stagesCover(const PixelRect& region) const;

    // Replaces each of `count` premultiplied RGBA pixels (four floats each) by what the run
    // makes of it, as a render of the result would at a pixel of the input with that colour.
    // Works through the pixels in parallel blocks.
    void apply(float* pixels, std::size_t count) const;
    // The same on the calling thread alone (a kernel computing a few pixels of its band).
    void applyOnThisThread(float* pixels, std::size_t count) const;

private:
    PointRun(RenderImage input, RenderImage result, std::vector<const PointNode*> stages);
    void applyToBlock(float* pixels, int count) const;

    RenderImage input_;
    RenderImage result_;  // holds the stages alive
    std::vector<const PointNode*> stages_;  // every stage after its inputs, the result last
};

}  // namespace brisane
