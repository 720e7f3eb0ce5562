#pragma once

// Developed camera colours → encoded Display P3, one pixel at a time: the camera's matrix to
// linear sRGB (LibRaw's rgb_cam), then to linear Display P3, clipped to 0…1 and encoded with the
// sRGB curve into 16 bits.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace brisane {

struct CameraColourEncoding {
    // Linear Display P3 (0…1) per camera channel value (0…65535), one row per output channel.
    std::array<std::array<float, 4>, 3> matrix{};
    int colours = 3;  // camera channels used: 1 to 4
    const std::vector<std::uint16_t>* table = nullptr;

    // The sRGB curve from linear [0, 1] to 16-bit codes, sampled finely enough (2^20 steps) that
    // deep shadows, where the curve is steepest, keep every code.
    static constexpr int encodingSteps = 1 << 20;

    // Red, green and blue of one pixel from its camera channels; alpha opaque.
    void encode(const std::uint16_t* camera, std::uint16_t* rgba) const
    {
        for (std::size_t c = 0; c < 3; ++c) {
            float linear = 0;
            for (int k = 0; k < colours; ++k)
                linear += matrix[c][static_cast<std::size_t>(k)] * camera[k];
            // Out-of-gamut and over-range values clip: the image is a 16-bit bitmap.
            float clamped = std::clamp(linear, 0.0f, 1.0f);
            // Rounded to the nearest step: below 2^20 a float holds the half exactly, so adding
            // it and truncating is lround's result without its call.
            rgba[c] = (*table)[static_cast<std::size_t>(clamped * float(encodingSteps) + 0.5f)];
        }
        rgba[3] = 65535;
    }
};

// The encoding for a camera whose matrix to linear sRGB (D65, rows summing to 1 so that the
// camera's white stays white) is `rgbCam`, with `colours` channels.
CameraColourEncoding cameraColourEncoding(const float (&rgbCam)[3][4], int colours);

}  // namespace brisane
