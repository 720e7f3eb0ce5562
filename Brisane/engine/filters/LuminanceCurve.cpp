/*
 * Multiplies the colour of each pixel by one gain derived from its luminance and leaves alpha
 * alone. The table moves into a shared constant vector that the per-pixel function captures, so it
 * outlives this call.
 */
#include "Brisane/engine/filters/LuminanceCurve.h"

#include <algorithm>
#include <cmath>

#include "Brisane/engine/filters/TransferCurves.h"
#include "Brisane/engine/pipeline/PointStage.h"

namespace brisane {

RenderImage luminanceCurve(const RenderImage& input, std::vector<float> lut)
{
    if (lut.size() < 2)
        return input;
    auto table = std::make_shared<const std::vector<float>>(std::move(lut));
    const float maximumIndex = float(table->size() - 1);
    const int lastIndex = int(table->size() - 1);
    // The curves' power tables held, not looked up per pixel; the position is at least 0, so
    // its whole part is a conversion, not a call of floor.
    const FastPower* encode = &transfer::detail::encodePower();
    const FastPower* decode = &transfer::detail::decodePower();
    return mapPixels(input, [table, maximumIndex, lastIndex, encode, decode](Rgba p) {
        float l = luma(p.r, p.g, p.b);
        // The negated test also sends NaN to 0, so it cannot reach the conversion to an index.
        float clamped = !(l >= 0) ? 0.0f : std::min(l, 1.0f);
        float encoded = transfer::srgbEncode(clamped, *encode);
        float position = encoded * maximumIndex;
        int lower = int(position);
        float fraction = position - float(lower);
        // With 5 entries, encoded 0.6 gives position 2.4, between entries 2 and 3; at encoded 1,
        // lower is already the last index.
        int upper = std::min(lower + 1, lastIndex);
        const float* t = table->data();
        float lowerValue = t[lower], upperValue = t[upper];
        float mapped = lowerValue + (upperValue - lowerValue) * fraction;
        float target = mapped <= 0.04045f ? mapped / 12.92f : transfer::srgbDecode(mapped, *decode);
        // The divisor is the clamped value, so luminance 2 with a last entry of 1 gets gain 1 and
        // stays at 2.
        float scale = target / std::max(clamped, 0.00001f);
        return Rgba{p.r * scale, p.g * scale, p.b * scale, p.a};
    });
}

}  // namespace brisane
