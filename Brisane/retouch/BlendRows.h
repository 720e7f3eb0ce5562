#pragma once

// DenoisePass::blended's mix of one pixel and of one row, for the library's own passes that blend
// as they go (the blend itself, the sharpen domain's fused chain): one definition, so that every
// caller gets the very same samples.

#include <cstdint>

#include "Brisane/retouch/DenoisePass.h"

namespace brisane::blendRows {

// Rec. 709 luma weights, applied to the 16-bit samples as they are (no linearisation).
inline constexpr float lumaRed = 0.2126f, lumaGreen = 0.7152f, lumaBlue = 0.0722f;

inline std::uint16_t clippedSample(float value)
{
    value = value > 0 ? (value < 65535.0f ? value : 65535.0f) : 0.0f;  // NaN gives 0
    return std::uint16_t(value + 0.5f);  // the nearest integer (halves up), in vector instructions
}

// One working pixel blended into `out`, which may be `original` itself; alpha is the original's.
// `amount` is the blend's amount ÷ 100.
template <DenoisePass::BlendMode Mode>
inline void blendPixel(const std::uint16_t* original, const std::uint16_t* processed, std::uint16_t* out, float amount)
{
    const float o[3] = {float(original[0]), float(original[1]), float(original[2])};
    const float p[3] = {float(processed[0]), float(processed[1]), float(processed[2])};
    float dY = 0;
    if constexpr (Mode != DenoisePass::BlendMode::full)
        dY = (lumaRed * o[0] + lumaGreen * o[1] + lumaBlue * o[2]) - (lumaRed * p[0] + lumaGreen * p[1] + lumaBlue * p[2]);
    for (int c = 0; c < 3; ++c) {
        float change;
        if constexpr (Mode == DenoisePass::BlendMode::full)
            change = p[c] - o[c];
        else if constexpr (Mode == DenoisePass::BlendMode::chromaOnly)
            change = (p[c] + dY) - o[c];
        else
            change = -dY;
        out[c] = clippedSample(o[c] + amount * change);
    }
    out[3] = original[3];
}

// One row of `width` working pixels blended into `out`, which may be `original` itself.
template <DenoisePass::BlendMode Mode>
void blendRow(const std::uint16_t* original, const std::uint16_t* processed, std::uint16_t* out, int width,
              float amount)
{
    for (int x = 0; x < width; ++x, original += 4, processed += 4, out += 4)
        blendPixel<Mode>(original, processed, out, amount);
}

// The same with the mode chosen at run time.
inline void blendRow(DenoisePass::BlendMode mode, const std::uint16_t* original, const std::uint16_t* processed,
                     std::uint16_t* out, int width, float amount)
{
    switch (mode) {
    case DenoisePass::BlendMode::full: blendRow<DenoisePass::BlendMode::full>(original, processed, out, width, amount); break;
    case DenoisePass::BlendMode::chromaOnly:
        blendRow<DenoisePass::BlendMode::chromaOnly>(original, processed, out, width, amount);
        break;
    case DenoisePass::BlendMode::lumaOnly:
        blendRow<DenoisePass::BlendMode::lumaOnly>(original, processed, out, width, amount);
        break;
    }
}

// The amount as the rows take it: not clamped (above 100 extrapolates, below 0 moves away).
inline float rowAmount(double amount) { return float(amount / 100); }

}  // namespace brisane::blendRows
