#pragma once

// Which family a class id belongs to, and which ids count as unassigned or as objects.
//
// The class-family table has one entry a model class id (0…200). It is derived from the
// scene-class tables (RVSemanticMask.h) every time it is built: every entry `other`, 187 `sky`,
// then the ids of the land, water, vegetation and buildings tables in that order, each id only
// while its entry is still `other` (the first assignment wins). An id outside 0…200, -1 included,
// always has the family `other`.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

#include "app/scene/RVSceneFamily.h"
#include "app/scene/RVSemanticMask.h"
#include "app/scene/SceneClassID.h"

namespace quessel::RVSceneFamilyRefinement {

using FamilyTable = std::array<RVSceneFamily, sceneClassCount>;

// Told of every id that a later table would give a second family: the id and the family it keeps.
using FamilyConflictHandler = std::function<void(SceneClassID id, RVSceneFamily keptFamily)>;

// The table, built anew on every call (no allocation). With the shipped tables no conflict arises.
FamilyTable classFamilyTable(const FamilyConflictHandler& onConflict = {});

// The family of an id through the table; `other` outside 0…200.
inline RVSceneFamily familyOf(SceneClassID id, const FamilyTable& table)
{
    return isModelClassID(id) ? table[std::size_t(id)] : RVSceneFamily::other;
}

// The family of every id of a class map, as raw values.
std::vector<std::uint8_t> familyMap(std::span<const SceneClassID> classIDs, const FamilyTable& table);

// The 68 ids of 0…200 that name no category of the model's label set. Built once for the process
// (thread-safe) and never changed.
const std::unordered_set<SceneClassID>& unlabelledClassIDs();

// -1 or one of the unlabelled ids.
bool isUnassignedClass(SceneClassID id);

// An id that is neither unassigned nor of a named family: any id outside 0…200 other than -1,
// and the labelled ids of family `other`.
bool isObjectClass(SceneClassID id, const FamilyTable& table);

// The first class whose token is "dirt"; nothing when absent. The refinement checks with it that
// the land table still maps "dirt" to 194.
std::optional<RVSemanticMask::SceneClass> dirtSceneClass(std::span<const RVSemanticMask::SceneClass> classes);

}  // namespace quessel::RVSceneFamilyRefinement
