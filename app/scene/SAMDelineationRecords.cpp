/*
 * Maps the families and prompt modes to their text names and back, and ties each family to its
 * scene family and class ids.
 */
#include "app/scene/SAMDelineationRecords.h"

#include "Brisane/model/MaskKind.h"
#include "app/scene/RVSemanticMask.h"

namespace quessel::RVSAMDelineation {

std::string_view rawValue(Family family)
{
    switch (family) {
    case Family::sky: return "sky";
    case Family::water: return "water";
    case Family::land: return "land";
    case Family::vegetation: return "vegetation";
    case Family::buildings: return "buildings";
    }
    // Reached only for a value outside the enumerators, which a cast can produce; the switch
    // returns for each named family.
    return "sky";
}

// Searches allFamilies through rawValue, so a new family must be added to that array to be found
// here. Matching is exact and case-sensitive.
std::optional<Family> familyFromRawValue(std::string_view raw)
{
    for (Family family : allFamilies)
        if (rawValue(family) == raw)
            return family;
    return std::nullopt;
}

RVSceneFamily sceneFamily(Family family)
{
    switch (family) {
    case Family::sky: return RVSceneFamily::sky;
    case Family::water: return RVSceneFamily::water;
    case Family::land: return RVSceneFamily::land;
    case Family::vegetation: return RVSceneFamily::vegetation;
    case Family::buildings: return RVSceneFamily::builtEnvironment;
    }
    return RVSceneFamily::other;
}

SceneClassIDSet familyClassIDs(Family family)
{
    // Merges the ids of all scene classes of one mask kind.
    const auto idsOf = [](brisane::MaskKind kind) {
        SceneClassIDSet ids;
        for (const RVSemanticMask::SceneClass& sceneClass : RVSemanticMask::sceneClasses(kind))
            ids.insert(sceneClass.classIDs.begin(), sceneClass.classIDs.end());
        return ids;
    };
    switch (family) {
    case Family::sky: return {sceneClass::sky};
    case Family::water: return idsOf(brisane::MaskKind::water);
    case Family::land: return idsOf(brisane::MaskKind::land);
    case Family::vegetation: return idsOf(brisane::MaskKind::vegetation);
    case Family::buildings: return idsOf(brisane::MaskKind::buildings);
    }
    return {};
}

std::string_view rawValue(PromptMode mode)
{
    return mode == PromptMode::boxAndMaxima ? "box" : "points";
}

// The two spellings are repeated from rawValue(PromptMode), so both functions must change together
// or a written mode no longer reads back.
std::optional<PromptMode> promptModeFromRawValue(std::string_view raw)
{
    if (raw == "box")
        return PromptMode::boxAndMaxima;
    if (raw == "points")
        return PromptMode::pointsOnly;
    return std::nullopt;
}

PromptMode defaultPromptMode(Family family)
{
    return family == Family::water ? PromptMode::boxAndMaxima : PromptMode::pointsOnly;
}

}  // namespace quessel::RVSAMDelineation
