/*
 * Condenses one seed component into the appearance statistics and bounding box that growth
 * compares pixels with. A first pass over the members gathers the box, the subtype counts and the
 * sums for the means. A second pass measures the spreads and so needs those means finished, and
 * histograms then give the two upper deciles. The helpers for candidate kinds and subtypes keep no
 * state; the surface stage also calls the subtype choice with vote totals in place of pixel
 * counts.
 */
#include "app/scene/WaterSeedProfile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "app/scene/RefinementStatistics.h"

namespace quessel::RVWaterMask {

namespace {

// Values in 0…1 are counted in 101 bins of 0.01 (rounded half away from zero, clamped), so the
// upper decile is a bin / 100.
constexpr std::size_t decileBins = 101;

std::size_t decileBin(float value)
{
    // A value of 0.237 scales to 23.7 and lands in bin 24. Values above 1 share bin 100 and values
    // below 0 share bin 0, so the index stays inside the histogram.
    const float scaled = std::round(value * 100.0f);
    return std::size_t(std::clamp(scaled, 0.0f, 100.0f));
}

float upperDecile(std::span<const std::int64_t> indices, const std::vector<float>& plane)
{
    std::array<std::int64_t, decileBins> histogram{};
    for (std::int64_t i : indices)
        ++histogram[decileBin(plane[std::size_t(i)])];
    return float(RVSceneFamilyRefinement::upperDecilePosition(histogram, std::int64_t(indices.size())));
}

}  // namespace

std::optional<CandidateKind> candidateKindFromRawValue(std::uint8_t raw)
{
    // The enumerators run without a gap from 0 to object, so this one bound makes the cast below
    // valid.
    if (raw > std::uint8_t(CandidateKind::object))
        return std::nullopt;
    return static_cast<CandidateKind>(raw);
}

SceneClassID profileSubtype(std::int64_t riverPixels, std::int64_t seaPixels, std::int64_t otherWaterPixels)
{
    // Ties favour sea, then river: counts of 3, 3 and 3 give sea. Requiring more than zero lets
    // three empty counts fall through to other water.
    if (seaPixels > 0 && seaPixels >= riverPixels && seaPixels >= otherWaterPixels)
        return sceneClass::sea;
    if (riverPixels > 0 && riverPixels >= otherWaterPixels)
        return sceneClass::river;
    return sceneClass::otherWater;
}

SeedProfile makeSeedProfile(std::span<const std::int64_t> indices, std::span<const SceneClassID> subtypes,
                            const RVSceneImageFeatures& features, std::int64_t width)
{
    SeedProfile profile;
    profile.indices.assign(indices.begin(), indices.end());
    // An empty seed keeps the default statistics and never reaches the divisions by the member
    // count.
    if (indices.empty())
        return profile;

    std::int64_t river = 0, sea = 0, other = 0;
    profile.minimumRow = profile.minimumColumn = std::numeric_limits<std::int64_t>::max();
    profile.maximumRow = profile.maximumColumn = std::numeric_limits<std::int64_t>::min();
    float logLuma = 0, saturation = 0, chromaR = 0, chromaG = 0, chromaB = 0;
    for (std::int64_t i : indices) {
        const auto at = std::size_t(i);
        const std::int64_t row = i / width, column = i % width;
        profile.minimumRow = std::min(profile.minimumRow, row);
        profile.maximumRow = std::max(profile.maximumRow, row);
        profile.minimumColumn = std::min(profile.minimumColumn, column);
        profile.maximumColumn = std::max(profile.maximumColumn, column);
        river += subtypes[at] == sceneClass::river;
        sea += subtypes[at] == sceneClass::sea;
        other += subtypes[at] == sceneClass::otherWater;
        logLuma += features.logLuma[at];
        saturation += features.saturation[at];
        chromaR += features.chromaR[at];
        chromaG += features.chromaG[at];
        chromaB += features.chromaB[at];
    }
    profile.classID = profileSubtype(river, sea, other);

    const auto count = float(indices.size());
    profile.meanLogLuma = logLuma / count;
    profile.meanSaturation = saturation / count;
    profile.meanChromaR = chromaR / count;
    profile.meanChromaG = chromaG / count;
    profile.meanChromaB = chromaB / count;

    float chromaSquares = 0, logLumaSquares = 0;
    for (std::int64_t i : indices) {
        const auto at = std::size_t(i);
        const float dr = features.chromaR[at] - profile.meanChromaR;
        const float dg = features.chromaG[at] - profile.meanChromaG;
        const float db = features.chromaB[at] - profile.meanChromaB;
        chromaSquares += dr * dr + dg * dg + db * db;
        const float dl = features.logLuma[at] - profile.meanLogLuma;
        logLumaSquares += dl * dl;
    }
    // Both sums are divided by the member count, so a seed of one pixel has spread 0. The chroma
    // sum covers three channels and is not divided by three.
    profile.chromaSpread = std::sqrt(chromaSquares / count);
    profile.logLumaSpread = std::sqrt(logLumaSquares / count);
    profile.gradientP90 = upperDecile(indices, features.gradientMagnitude);
    profile.textureP90 = upperDecile(indices, features.localTexture);
    return profile;
}

}  // namespace quessel::RVWaterMask
