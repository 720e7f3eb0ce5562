#pragma once

#include <vector>

#include "Brisane/engine/filters/ColorCurves.h"

namespace brisane {

// The sampled curves the conversion stages hand to the curves filter: 1024 samples over the
// domain 0…1, sample i standing for i / 1023, three values (red, green, blue) per sample,
// computed in double precision and stored as floats.
struct CurveTable {
    static constexpr int sampleCount = 1024;

    // Fills the table from f(channel, x) for channel 0…2 and x = i / 1023.
    template <class Function>
    static std::vector<float> sampled(Function f)
    {
        std::vector<float> samples(3 * sampleCount);
        for (int i = 0; i < sampleCount; ++i) {
            const double x = double(i) / (sampleCount - 1);
            for (int c = 0; c < 3; ++c)
                samples[std::size_t(3 * i + c)] = float(f(c, x));
        }
        return samples;
    }

    static ColorCurves curves(std::vector<float> samples, NamedColorSpace space)
    {
        return ColorCurves{std::move(samples), 0.0f, 1.0f, space};
    }
};

}  // namespace brisane
