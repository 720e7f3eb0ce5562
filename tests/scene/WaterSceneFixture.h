#pragma once

// Small synthetic scenes for the water surface: a SyntheticProxy whose ownership map (the refined
// classes the surface starts from) is painted beside its full-frame and resolved maps, with crop
// water votes per rectangle. Everything starts as flat mid grey, class -1, without votes.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "RefinementFixture.h"
#include "app/scene/WaterSurface.h"

namespace quessel::test {

// Crop evidence with the given water votes; every covering geometry cast a valid vote.
inline RVSceneRawCropEvidence waterVotes(int sea, int river = 0, int other = 0, int covering = -1)
{
    RVSceneRawCropEvidence e;
    const int votes = sea + river + other;
    e.coveringGeometryVotes = std::uint8_t(std::max(covering, votes));
    e.validGeometryVotes = e.coveringGeometryVotes;
    e.seaVotes = std::uint8_t(sea);
    e.riverVotes = std::uint8_t(river);
    e.otherWaterVotes = std::uint8_t(other);
    return e;
}

struct WaterScene {
    WaterScene(std::int64_t width, std::int64_t height)
        : proxy(width, height), ownership(std::size_t(width * height), noSceneClass)
    {
    }

    // The class in all three maps.
    void own(Rect r, SceneClassID id)
    {
        proxy.paintClass(r, id);
        proxy.forEach(r, [&](std::size_t i) { ownership[i] = id; });
    }

    // The ownership map alone (what refinement made of the frame).
    void ownOnly(Rect r, SceneClassID id)
    {
        proxy.forEach(r, [&](std::size_t i) { ownership[i] = id; });
    }

    void paint(Rect r, const Look& look) { proxy.paint(r, look); }
    void evidence(Rect r, const RVSceneRawCropEvidence& e) { proxy.paintEvidence(r, e); }

    RVWaterMask::Output run() const
    {
        const auto& v = proxy.votes;
        return RVWaterMask::growSurface(proxy.features, v.fullClassIDs, ownership, v.resolvedClassIDs,
                                        v.cropOverrode, v.winningVotes, v.voteMargins, v.rawCropEvidence);
    }

    SceneClassID at(const RVWaterMask::Output& out, std::int64_t x, std::int64_t y) const
    {
        return out.surfaceSubtypes[std::size_t(proxy.index(x, y))];
    }

    // Surface pixels inside a rectangle.
    std::int64_t surfaceIn(const RVWaterMask::Output& out, Rect r)
    {
        std::int64_t count = 0;
        proxy.forEach(r, [&](std::size_t i) { count += out.surfaceSubtypes[i] != noSceneClass; });
        return count;
    }

    SyntheticProxy proxy;
    std::vector<SceneClassID> ownership;
};

}  // namespace quessel::test
