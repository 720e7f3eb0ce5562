#include "Brisane/retouch/HealInpaintingRun.h"

#include "Brisane/retouch/HealCompositor.h"

namespace brisane {

void bakeInpaintingRun(const InpaintingRun&, cv::Mat&, const ColorSpace&, const HealPositiveDomain*,
                       const InpaintingModel&, const CancellationToken&)
{
    // The inpainting runs come with the next step; until then compositors are made without a model.
    throw HealCompositor::CompositorError();
}

}  // namespace brisane
