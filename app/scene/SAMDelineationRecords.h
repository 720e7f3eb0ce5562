#pragma once

// The vocabulary of the SAM delineation of scene families: the families it delineates, the two
// ways of prompting, each family's class ids, one connected piece of a seed grid, and the counts
// of one composition. The class ids come from the scene-class tables (RVSemanticMask.h); nothing
// here lists them a second time.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/scene/RVSceneFamily.h"
#include "app/scene/SceneClassID.h"

namespace quessel::RVSAMDelineation {

enum class Family { sky, water, land, vegetation, buildings };

inline constexpr std::array<Family, 5> allFamilies = {Family::sky, Family::water, Family::land, Family::vegetation,
                                                      Family::buildings};

// "sky", "water", "land", "vegetation", "buildings".
std::string_view rawValue(Family family);
std::optional<Family> familyFromRawValue(std::string_view raw);
// The scene family of the same name (buildings: builtEnvironment).
RVSceneFamily sceneFamily(Family family);
// 187 for the sky; for the others every class id of the scene-class table of that mask kind.
SceneClassIDSet familyClassIDs(Family family);

// How a component is prompted: its bounding box and points at its thickest places ("box"), or
// positive interior points only ("points").
enum class PromptMode { boxAndMaxima, pointsOnly };

std::string_view rawValue(PromptMode mode);
std::optional<PromptMode> promptModeFromRawValue(std::string_view raw);
// Water is prompted with boxes and maxima, every other family with points only.
PromptMode defaultPromptMode(Family family);

// One connected piece of a seed grid.
struct SeedComponent {
    std::vector<std::int64_t> memberIndices;  // grid indices (y × width + x), ascending
    std::int64_t pixelCount = 0;
    std::int64_t minX = 0, minY = 0, maxX = 0, maxY = 0;  // inclusive bounding box in cells

    friend bool operator==(const SeedComponent&, const SeedComponent&) = default;
};

// The counts of one composition.
struct Diagnostics {
    bool deliveredComposed = false;          // the composition delivered pixels
    std::string reason;                      // why nothing was delivered; empty on delivery
    std::int64_t seedGridPixels = 0;         // member cells of the seed grid
    std::int64_t componentsFloored = 0;      // seed components that clear the 0.5 % floor
    std::int64_t componentsAccepted = 0;     // components whose mask joined the union
    std::int64_t componentsSilent = 0;       // prompts that gave no usable mask
    std::int64_t componentsRejectedIdentity = 0;  // masks refused by the identity test
    std::int64_t componentsRejectedGrowth = 0;    // masks that grew beyond 8 times their share
    std::vector<float> scores;               // decoder score of every decoded component, in order
    std::int64_t samUnionPixels = 0;         // proxy pixels of the union of accepted masks
    std::int64_t absorbedPixels = 0;         // water: enclosed holes filled
    std::int64_t reclaimedPixels = 0;        // sky: pixels given back by the reclaim
    std::int64_t reclaimedComponents = 0;    // sky: seed-only components reclaimed
    std::int64_t composedPixels = 0;         // set pixels of the final proxy mask
    double encoderSeconds = 0;               // the embedding's encoder time
    double promptSeconds = 0;                // wall time of the whole prompt loop

    friend bool operator==(const Diagnostics&, const Diagnostics&) = default;
};

}  // namespace quessel::RVSAMDelineation

// Hashed by raw value.
template <>
struct std::hash<quessel::RVSAMDelineation::Family> {
    std::size_t operator()(quessel::RVSAMDelineation::Family family) const noexcept
    {
        return std::hash<std::string_view>{}(quessel::RVSAMDelineation::rawValue(family));
    }
};
template <>
struct std::hash<quessel::RVSAMDelineation::PromptMode> {
    std::size_t operator()(quessel::RVSAMDelineation::PromptMode mode) const noexcept
    {
        return std::hash<std::string_view>{}(quessel::RVSAMDelineation::rawValue(mode));
    }
};
