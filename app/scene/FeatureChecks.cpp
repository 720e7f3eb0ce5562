/*
 * Validates the feature planes and compares pairs of pixels on them. featuresAreValid settles the
 * plane sizes first and only then walks the pixels, because the per-pixel test indexes the planes
 * without bounds checks. Both likeness tests run one shared comparison, with a looser and a
 * stricter set of limits, and index the planes directly.
 */
#include "app/scene/FeatureChecks.h"

#include <cmath>

namespace quessel::RVSceneFamilyRefinement {

namespace {

bool isWithin(float value, float lowest, float highest)
{
    return std::isfinite(value) && value >= lowest && value <= highest;
}

bool pixelIsValid(const RVSceneImageFeatures& f, std::size_t i)
{
    // The slack forgives small rounding errors: 1.0005 passes, 1.002 does not.
    constexpr float lowest = -0.001f, highest = 1.001f;
    for (const std::vector<float>* plane : {&f.luma, &f.chromaR, &f.chromaG, &f.chromaB, &f.saturation,
                                            &f.gradientMagnitude, &f.localTexture})
        if (!isWithin((*plane)[i], lowest, highest))
            return false;
    if (!isWithin(f.logLuma[i], -9.0f, 0.001f))
        return false;
    // Chroma of 0.335 three times sums to 1.005 and passes; 0.34 three times sums to 1.02 and
    // fails.
    return std::fabs(f.chromaR[i] + f.chromaG[i] + f.chromaB[i] - 1.0f) <= 0.01f;
}

// Neither pixel steeper than `gradient`, chroma triples within `chroma` and logLuma within
// `logLuma`, in single precision. Written as "every test holds", so that a NaN feature is never
// like anything.
bool pixelsAreAlike(std::int64_t a, std::int64_t b, const RVSceneImageFeatures& f, float gradient, float chroma,
                    float logLuma)
{
    const auto i = std::size_t(a), j = std::size_t(b);
    const bool flat = f.gradientMagnitude[i] <= gradient && f.gradientMagnitude[j] <= gradient;  // their maximum
    const float dr = f.chromaR[i] - f.chromaR[j];
    const float dg = f.chromaG[i] - f.chromaG[j];
    const float db = f.chromaB[i] - f.chromaB[j];
    const bool sameColour = std::sqrt(dr * dr + dg * dg + db * db) <= chroma;
    const bool sameBrightness = std::fabs(f.logLuma[i] - f.logLuma[j]) <= logLuma;
    return flat && sameColour && sameBrightness;
}

}  // namespace

bool featuresAreValid(const RVSceneImageFeatures& f, std::int64_t pixelCount)
{
    // Refused before the cast, which would turn a negative count into a huge unsigned one. A count
    // of 0 with empty planes is valid.
    if (pixelCount < 0)
        return false;
    const auto n = std::size_t(pixelCount);
    for (const std::vector<float>* plane : {&f.luma, &f.logLuma, &f.chromaR, &f.chromaG, &f.chromaB, &f.saturation,
                                            &f.gradientMagnitude, &f.localTexture})
        if (plane->size() != n)
            return false;
    for (std::size_t i = 0; i < n; ++i)
        if (!pixelIsValid(f, i))
            return false;
    return true;
}

bool pixelsAreSimilar(std::int64_t a, std::int64_t b, const RVSceneImageFeatures& f)
{
    return pixelsAreAlike(a, b, f, 0.45f, 0.18f, 0.6f);
}

bool pixelsAreClose(std::int64_t a, std::int64_t b, const RVSceneImageFeatures& f)
{
    // Each limit is tighter than in pixelsAreSimilar, so close pixels are similar too.
    return pixelsAreAlike(a, b, f, 0.3f, 0.12f, 0.45f);
}

}  // namespace quessel::RVSceneFamilyRefinement
