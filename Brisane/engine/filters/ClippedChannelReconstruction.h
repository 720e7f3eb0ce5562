#pragma once

#include <array>

#include "Brisane/engine/pipeline/RenderImage.h"

namespace brisane {

// Rebuilds one colour channel that the scan clipped, from another channel. channelMask selects
// the clipped channel and donorMask the donor (one-hot in the chain: red (1, 0, 0, 0), green
// (0, 1, 0, 0), blue (0, 0, 1, 0)). Per pixel:
//   value = (R, G, B) · channelMask;  upper = 2 · threshold
//   value ≥ upper: the pixel is returned unchanged
//   estimate = ((R, G, B) · donorMask) · ratio
//   rebuilt = estimate when value ≤ threshold; otherwise, with s = (upper − value) / threshold
//             and weight = s² (3 − 2 s), rebuilt = weight · estimate + (1 − weight) · value
//   output = (R, G, B) + channelMask · (rebuilt − value), alpha unchanged
// The blend is continuous at both thresholds; threshold 0 leaves every pixel of value ≥ 0 alone.
RenderImage clippedChannelReconstruction(const RenderImage& input, const std::array<float, 4>& channelMask,
                                         const std::array<float, 4>& donorMask, float threshold, float ratio);

}  // namespace brisane
