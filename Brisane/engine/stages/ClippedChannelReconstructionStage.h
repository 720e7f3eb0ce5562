#pragma once

#include "Brisane/engine/pipeline/RenderImage.h"

namespace brisane {

// Rebuilds the colour channel a scan clipped (index 0 red, 1 green, 2 blue) from a donor
// channel, in linear Display P3: at or below `threshold` the channel becomes the donor times
// `ratio`, between one and two thresholds it blends smoothly back to its measured value; the
// other channels and alpha never change. Each application counts once in the engine's
// clipped-channel engagement count. Throws EngineError renderFailed for a channel index outside
// 0…2 (the stage cannot be built); a threshold or ratio that is not finite leaves the image as it
// is, uncounted.
RenderImage applyClippedChannelReconstruction(const RenderImage& image, int channel, int donor, double threshold,
                                              double ratio);

}  // namespace brisane
