#pragma once

#include <vector>

#include "Brisane/engine/pipeline/RenderImage.h"
#include "Brisane/platform/ColorSpace.h"

namespace brisane {

// Per-channel curves sampled at n points: `samples` holds n (red, green, blue) triples, sample i
// standing for the input value domainMin + i / (n − 1) · (domainMax − domainMin).
struct ColorCurves {
    std::vector<float> samples;  // 3 n values
    float domainMin = 0;
    float domainMax = 1;
    NamedColorSpace space = NamedColorSpace::linearSRGB;
};

// In the curves' colour space (the straight working colour converted into it and back), each
// channel value c is placed at t = (c − domainMin) / (domainMax − domainMin) · (n − 1), clamped
// to 0…n − 1 (values outside the domain take the end samples), and the channel's samples are
// interpolated linearly at t. Alpha is kept. Fewer than two samples, or an empty domain, leave
// the image unchanged.
RenderImage colorCurves(const RenderImage& input, ColorCurves curves);

}  // namespace brisane
