#include "Brisane/engine/stages/ClippedChannelReconstructionStage.h"

#include <array>
#include <cmath>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/EngineError.h"
#include "Brisane/engine/filters/ClippedChannelReconstruction.h"
#include "Brisane/engine/filters/ColorMatching.h"

namespace brisane {

namespace {

std::array<float, 4> unitVector(int channel)
{
    std::array<float, 4> v{};
    v[std::size_t(channel)] = 1;
    return v;
}

}  // namespace

// The kernel works on linear Display P3 values (the space the analysis measured the clip in):
// matched in, rebuilt, matched back.
RenderImage applyClippedChannelReconstruction(const RenderImage& image, int channel, int donor, double threshold,
                                              double ratio)
{
    if (channel < 0 || channel > 2 || donor < 0 || donor > 2 || image.isNull())
        throw EngineError(EngineError::Case::renderFailed);
    // A plan with a broken number would write NaN into the channel: the scan is left as it is.
    if (!std::isfinite(threshold) || !std::isfinite(ratio))
        return image;
    RenderImage p3 = colorMatchedFromWorkingSpace(image, NamedColorSpace::linearDisplayP3);
    RenderImage rebuilt = clippedChannelReconstruction(p3, unitVector(channel), unitVector(donor), float(threshold),
                                                       float(ratio));
    RenderImage result = colorMatchedToWorkingSpace(rebuilt, NamedColorSpace::linearDisplayP3);
    CoreImageConversionEngine::recordClippedChannelStageEngagement();
    return result;
}

}  // namespace brisane
