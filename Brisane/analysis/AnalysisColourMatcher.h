#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Brisane/platform/ColorSpace.h"

namespace brisane {

// The 16-bit code of a linear value encoded with the sRGB curve, rounded to nearest:
// round(65535 · min(encode(v), 1)), 0 for v ≤ 0 (and for NaN); what the opaque rows of an sRGB
// or Display P3 raster hold.
std::uint16_t srgbCodeOfLinear(double v);

// Colour matching of the analysis rasters: straight (not premultiplied) colour of a source, in
// its embedded profile or named space, into RGB encoded with the sRGB curve in a target space
// (displayP3 or sRGB). Set up once per source and target; shared by the threads that match
// bands of pixels. Every pixel is matched on its own, so the result does not depend on how
// the pixels are split into bands.
class AnalysisColourMatcher {
public:
    // Nothing when the source's profile cannot be used. `channels`: 1 gray or 3 RGB.
    static std::optional<AnalysisColourMatcher> make(const ColorSpace& source, int channels, NamedColorSpace target);

    // `pixels` holds `count` values of the source's channels (0…1); `out` receives 3 × `count`
    // encoded values, not clamped.
    void match(const float* pixels, std::size_t count, double* out) const;

    // Opaque 16-bit pixels: `count` pixels of `stride` samples each, the source's channels first
    // (an alpha sample after them is not read); `samples` receives the raster's 4 × `count`
    // samples (alpha 65535). Each code is the target value rounded to 16
    // bits as `match` gives it, within one code: matrix-shaper profiles and named spaces go
    // through tables of the source curves (one entry per 16-bit sample) and of the target
    // curve's rounding thresholds instead of evaluating both curves for every pixel.
    void matchOpaque(const std::uint16_t* pixels, std::size_t count, int stride, std::uint16_t* samples) const;

private:
    struct LittleCmsTransform;
    // The source curves as linear values, one entry per 16-bit sample, a 3 × 3 matrix into the
    // target's linear primaries, and whether the target holds the source's values as they are.
    struct SampleTables {
        std::array<std::shared_ptr<const std::vector<double>>, 3> linear;
        std::array<double, 9> matrix{1, 0, 0, 0, 1, 0, 0, 0, 1};
        bool passThrough = false;
    };
    // The tables of a matrix-shaper source profile (a Little CMS profile handle) into `target`.
    static std::shared_ptr<const SampleTables> profileTables(void* profile, NamedColorSpace target);

    int channels_ = 3;
    std::shared_ptr<LittleCmsTransform> transform_;
    NamedColorSpace name_ = NamedColorSpace::sRGB;
    bool same_ = false;
    Matrix3 matrix_ = Matrix3::identity();
    std::shared_ptr<const SampleTables> tables_;
};

}  // namespace brisane
