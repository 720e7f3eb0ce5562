/*
 * Adjusts saturation, brightness and contrast in one point stage that encodes to sRGB, adjusts
 * around the pixel's luma and decodes again.
 */
#include "Brisane/engine/filters/ColorControls.h"

#include <cmath>

#include "Brisane/engine/filters/TransferCurves.h"
#include "Brisane/engine/pipeline/PointStage.h"

namespace brisane {

RenderImage colorControls(const RenderImage& input, const ColorControls& c)
{
    if (!std::isfinite(c.saturation) || !std::isfinite(c.brightness) || !std::isfinite(c.contrast))
        return input;
    // Neutral settings return the input itself, which avoids the rounding of an encode and decode.
    if (c.saturation == 1 && c.brightness == 0 && c.contrast == 1)
        return input;
    const float saturation = float(c.saturation), brightness = float(c.brightness), contrast = float(c.contrast);
    // The lambda copies only these pointers, so the objects behind them must outlive the stage.
    const FastPower* encode = &transfer::detail::encodePower();
    const FastPower* decode = &transfer::detail::decodePower();
    return mapStraightColor(input, [=](Rgba s) {
        float r = transfer::srgbEncode(s.r, *encode), g = transfer::srgbEncode(s.g, *encode),
              b = transfer::srgbEncode(s.b, *encode);
        float y = luma(r, g, b);
        // With y = 0.5, e = 0.7, saturation 0.5, brightness 0.1 and contrast 2: 0.6, then 0.7,
        // then 0.9.
        auto adjust = [&](float e) { return ((y + (e - y) * saturation + brightness) - 0.5f) * contrast + 0.5f; };
        return Rgba{transfer::srgbDecode(adjust(r), *decode), transfer::srgbDecode(adjust(g), *decode),
                    transfer::srgbDecode(adjust(b), *decode), s.a};
    });
}

}  // namespace brisane
