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
    return mapPixels(input, [table, maximumIndex](Rgba p) {
        float l = luma(p.r, p.g, p.b);
        float clamped = !(l >= 0) ? 0.0f : std::min(l, 1.0f);
        float encoded = transfer::srgbEncode(clamped);
        float position = encoded * maximumIndex;
        float lower = std::floor(position);
        float fraction = position - lower;
        float upper = std::min(lower + 1, maximumIndex);
        const float* t = table->data();
        float lowerValue = t[std::size_t(lower)], upperValue = t[std::size_t(upper)];
        float mapped = lowerValue + (upperValue - lowerValue) * fraction;
        float target = mapped <= 0.04045f ? mapped / 12.92f : transfer::srgbDecode(mapped);
        float scale = target / std::max(clamped, 0.00001f);
        return Rgba{p.r * scale, p.g * scale, p.b * scale, p.a};
    });
}

}  // namespace brisane
