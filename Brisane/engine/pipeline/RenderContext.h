#pragma once

#include <atomic>

#include "Brisane/engine/pipeline/PixelBuffer.h"
#include "Brisane/engine/pipeline/Render.h"
#include "Brisane/engine/pipeline/RenderImage.h"
#include "Brisane/platform/ColorSpace.h"
#include "Brisane/platform/Image.h"

namespace brisane {

// What turns engine images into pixels (the counterpart of a Core Image context). Nothing is
// cached between renders (intermediates are never kept); `softwareRenderer` only records how
// the context was asked for: every render is the same CPU pipeline.
class RenderContext {
public:
    struct Options {
        bool cacheIntermediates = false;
        bool softwareRenderer = false;
    };

    RenderContext() = default;
    explicit RenderContext(Options options) : options_(options) {}
    const Options& options() const { return options_; }

    // Working-space pixels of `region`.
    PixelBuffer render(const RenderImage& image, const PixelRect& region, const std::atomic<bool>* cancelled = nullptr) const;

    // The same pixels handed over band by band as they are computed (renderBands), so that no
    // copy of the whole region is held.
    void renderBands(const RenderImage& image, const PixelRect& region, const BandConsumer& consume) const;

    // A bitmap of `region` (finite, not empty) in `colorSpace`: the pixels are colour-matched out
    // of the working space on straight colour, then stored as premultiplied RGBA of `depth`
    // (integers clamped to 0…1 and rounded; NaN as 0). A null image for an empty or infinite
    // region, a null image or a colour space that is not one of the named spaces.
    Image createBitmap(const RenderImage& image, const PixelRect& region, PixelDepth depth, const ColorSpace& colorSpace,
                       const std::atomic<bool>* cancelled = nullptr) const;

private:
    Options options_;
};

}  // namespace brisane
