#pragma once

// Small synthetic proxies for the refinement stages: a frame of a few tens of pixels a side whose
// features and class maps are painted rectangle by rectangle. Features start as a flat mid grey
// (luma e⁻¹, neutral chroma, no saturation, gradient or texture), every class map as -1.

#include <cmath>
#include <cstdint>
#include <vector>

#include "app/scene/RVSceneImageFeatures.h"
#include "app/scene/Resolution.h"
#include "app/scene/SceneClassID.h"

namespace quessel::test {

struct Rect {
    std::int64_t x, y, width, height;
};

// The features of a painted pixel. Chroma is (r, g, b) and sums to 1; luma follows logLuma.
struct Look {
    float chromaR = 1.0f / 3.0f, chromaG = 1.0f / 3.0f, chromaB = 1.0f / 3.0f;
    float logLuma = -1.0f;
    float saturation = 0.0f;
    float gradient = 0.0f;
    float texture = 0.0f;
};

class SyntheticProxy {
public:
    SyntheticProxy(std::int64_t width, std::int64_t height)
        : width(width), height(height), features(RVSceneImageFeatures::defaultRecord(width, height))
    {
        paint({0, 0, width, height}, Look{});
        const auto n = std::size_t(width * height);
        votes.fullClassIDs.assign(n, noSceneClass);
        votes.resolvedClassIDs.assign(n, noSceneClass);
        votes.cropOverrode.assign(n, false);
        votes.winningVotes.assign(n, 0);
        votes.voteMargins.assign(n, 0);
        votes.winningFamilies.assign(n, std::nullopt);
        votes.familyWinningVotes.assign(n, 0);
        votes.familyVoteMargins.assign(n, 0);
        votes.rawCropEvidence.assign(n, RVSceneRawCropEvidence{});
    }

    std::int64_t index(std::int64_t x, std::int64_t y) const { return y * width + x; }

    template <typename Each>
    void forEach(Rect r, Each each)
    {
        for (std::int64_t y = r.y; y < r.y + r.height; ++y)
            for (std::int64_t x = r.x; x < r.x + r.width; ++x)
                each(std::size_t(index(x, y)));
    }

    void paint(Rect r, const Look& look)
    {
        forEach(r, [&](std::size_t i) {
            features.chromaR[i] = look.chromaR;
            features.chromaG[i] = look.chromaG;
            features.chromaB[i] = look.chromaB;
            features.logLuma[i] = look.logLuma;
            features.luma[i] = std::exp(look.logLuma);
            features.saturation[i] = look.saturation;
            features.gradientMagnitude[i] = look.gradient;
            features.localTexture[i] = look.texture;
        });
    }

    // Full frame and resolved map alike (no override).
    void paintClass(Rect r, SceneClassID id)
    {
        forEach(r, [&](std::size_t i) { votes.fullClassIDs[i] = votes.resolvedClassIDs[i] = id; });
    }

    // The crops turned the full-frame class into `id` with these votes.
    void paintOverride(Rect r, SceneClassID id, int winningVotes = 3, int margin = 3,
                       std::optional<RVSceneFamily> family = std::nullopt)
    {
        forEach(r, [&](std::size_t i) {
            votes.resolvedClassIDs[i] = id;
            votes.cropOverrode[i] = true;
            votes.winningVotes[i] = std::uint8_t(winningVotes);
            votes.voteMargins[i] = std::uint8_t(margin);
            votes.winningFamilies[i] = family;
            votes.familyWinningVotes[i] = std::uint8_t(family ? winningVotes : 0);
            votes.familyVoteMargins[i] = std::uint8_t(family ? margin : 0);
        });
    }

    // Votes that back the resolved class where nothing was overridden.
    void paintVotes(Rect r, int winningVotes, int margin, std::optional<RVSceneFamily> family)
    {
        forEach(r, [&](std::size_t i) {
            votes.winningVotes[i] = std::uint8_t(winningVotes);
            votes.voteMargins[i] = std::uint8_t(margin);
            votes.winningFamilies[i] = family;
            votes.familyWinningVotes[i] = std::uint8_t(winningVotes);
            votes.familyVoteMargins[i] = std::uint8_t(margin);
        });
    }

    void paintEvidence(Rect r, const RVSceneRawCropEvidence& evidence)
    {
        forEach(r, [&](std::size_t i) { votes.rawCropEvidence[i] = evidence; });
    }

    std::int64_t width, height;
    RVSceneImageFeatures features;
    RVSceneAnalysis::Resolution votes;
};

}  // namespace quessel::test
