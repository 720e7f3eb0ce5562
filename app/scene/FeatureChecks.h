#pragma once

// Tests on the proxy's image features that the refinement stages share. All comparisons are in
// single precision, with the bounds written as 32-bit floats.

#include <cstdint>

#include "app/scene/RVSceneImageFeatures.h"

namespace quessel::RVSceneFamilyRefinement {

// True only when all eight planes hold exactly `pixelCount` values and every pixel has finite
// luma, chroma, saturation, gradient and texture within [-0.001, 1.001], a finite logLuma within
// [-9, 0.001], and chroma summing to 1 within 0.01. Stops at the first failing value.
bool featuresAreValid(const RVSceneImageFeatures& features, std::int64_t pixelCount);

// Two pixels look alike: neither lies on a strong edge (gradient ≤ 0.45 for both), their chroma
// triples lie within 0.18 of each other and their logLuma within 0.6. The indices must be valid.
bool pixelsAreSimilar(std::int64_t a, std::int64_t b, const RVSceneImageFeatures& features);

// A stricter likeness for the override stages: gradient ≤ 0.3 for both, chroma within 0.12 and
// logLuma within 0.45. The indices must be valid.
bool pixelsAreClose(std::int64_t a, std::int64_t b, const RVSceneImageFeatures& features);

}  // namespace quessel::RVSceneFamilyRefinement
