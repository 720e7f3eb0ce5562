#pragma once

// Per-pixel features of the scene proxy, which the refinement stages read beside the class maps
// (computed by RVSceneAnalysis::imageFeatures, ImageFeatures.h). Eight single-precision planes of
// width × height values each, row-major:
//   luma               0.2126 r + 0.7152 g + 0.0722 b of the sRGB bytes / 255
//   logLuma            ln(luma), or −8.317766 (= ln 2⁻¹²) at or below 2⁻¹²
//   chromaR/G/B        r, g, b over their sum (1/3 each when the sum is 1e-4 or less)
//   saturation         (max − min) / max (0 when max is 1e-4 or less)
//   gradientMagnitude  Sobel magnitude of logLuma × 0.125, at most 1; 0 on the border
//   localTexture       mean absolute logLuma difference to the 3 × 3 neighbourhood, at most 1;
//                      0 on the border

#include <cstdint>
#include <vector>

namespace quessel {

struct RVSceneImageFeatures {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<float> luma;
    std::vector<float> logLuma;
    std::vector<float> chromaR;
    std::vector<float> chromaG;
    std::vector<float> chromaB;
    std::vector<float> saturation;
    std::vector<float> gradientMagnitude;
    std::vector<float> localTexture;

    // The record used when no image could be read: every plane 0, the three chroma planes 1/3.
    // A negative side counts as 0.
    static RVSceneImageFeatures defaultRecord(std::int64_t width, std::int64_t height);

    friend bool operator==(const RVSceneImageFeatures&, const RVSceneImageFeatures&) = default;
};

}  // namespace quessel
