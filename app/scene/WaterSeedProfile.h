#pragma once

// The building blocks of the water surface (WaterSurface.h): what every pixel outside the surface
// may become during growth, and the appearance of one seed component that growth compares pixels
// with.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/scene/RVSceneImageFeatures.h"
#include "app/scene/SceneClassID.h"

namespace quessel::RVWaterMask {

// How a pixel outside the surface may join it. Surface pixels are `none`.
enum class CandidateKind : std::uint8_t {
    none = 0,    // never grown: on the surface already, or sky
    open = 1,    // no class (-1 or an unlabelled id): grown on appearance alone
    owned = 2,   // a labelled class of a named family: grown only where the crops saw water
    object = 3,  // an object: never grown, only absorbed whole when the surface encloses it
};

// The kind of a raw value; nothing for 4 and above.
std::optional<CandidateKind> candidateKindFromRawValue(std::uint8_t raw);

// One seed component and the statistics of its member pixels (single precision).
struct SeedProfile {
    SceneClassID classID = sceneClass::otherWater;  // the water subtype its pixels grow into
    std::vector<std::int64_t> indices;              // members in discovery order
    std::int64_t minimumRow = 0, maximumRow = 0, minimumColumn = 0, maximumColumn = 0;
    float meanLogLuma = 0;
    float meanSaturation = 0;
    float meanChromaR = 0, meanChromaG = 0, meanChromaB = 0;
    float chromaSpread = 0;   // √ mean squared chroma distance to the mean chroma
    float logLumaSpread = 0;  // √ mean squared deviation of logLuma
    float gradientP90 = 0;    // upper decile of gradientMagnitude, in steps of 0.01
    float textureP90 = 0;     // upper decile of localTexture, in steps of 0.01

    friend bool operator==(const SeedProfile&, const SeedProfile&) = default;
};

// The subtype a set of surface pixels grows into, from how many of them carry each subtype: sea
// when it has any pixel and at least as many as river and other water, else river when it has any
// and at least as many as other water, else other water.
SceneClassID profileSubtype(std::int64_t riverPixels, std::int64_t seaPixels, std::int64_t otherWaterPixels);

// The profile of a seed component. `subtypes` is the surface's subtype map (one entry a pixel of a
// grid `width` wide); `indices` must lie inside it and inside every feature plane.
SeedProfile makeSeedProfile(std::span<const std::int64_t> indices, std::span<const SceneClassID> subtypes,
                            const RVSceneImageFeatures& features, std::int64_t width);

}  // namespace quessel::RVWaterMask
