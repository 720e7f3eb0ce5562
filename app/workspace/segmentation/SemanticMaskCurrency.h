#pragma once

// The orientation a frame is shown in, the scene-analysis key a proxy has under it, and whether a
// replayed people or object mask still belongs to its component. Pure functions of their
// arguments.

#include <cstdint>
#include <vector>

#include "Brisane/model/MaskKind.h"
#include "app/workspace/WorkspaceModel.h"

namespace brisane {
struct MaskComponent;
struct NegativeConversionRecipe;
}  // namespace brisane

namespace quessel {

// A stored rotation (any 64-bit value read from a file) as 0…359.
int reducedRotationDegrees(std::int64_t degrees);

// The recipe's rotation reduced into 0…359; a mirrored frame shows 90 as 270 and 270 as 90.
// Segmentation requests, person-region keys and the scene bookkeeping all use it.
int orientedRotationDegrees(const brisane::NegativeConversionRecipe& recipe);

// The scene analysis's key for `proxy` seen under `rotationDegrees` (0…359) from the source
// `generation`: a quarter turn either way swaps its width and height.
SceneAnalysisKey sceneAnalysisKeyFor(const brisane::Uuid& generation, const brisane::Image& proxy, int rotationDegrees);

// People and object components are replayed from their detectors, not cut from a segmentation key.
inline bool isPeopleOrObject(brisane::MaskKind kind)
{
    return kind == brisane::MaskKind::person || kind == brisane::MaskKind::object;
}

// The component selects person regions that need the region model: its canonical regions are not
// empty. A list that holds the whole person has none and replays as the whole person.
bool hasPersonRegions(const brisane::MaskComponent& component);

// The cached mask was made from what the component holds now (equal replay keys) and, when the
// component has person regions, under the recipe's oriented rotation; a mask without regions
// records no rotation.
bool semanticEntryIsCurrent(const WorkspaceModel::SemanticMaskCacheEntry& entry,
                            const brisane::MaskComponent& component, const brisane::NegativeConversionRecipe& recipe);

// The semantic work of a request in its fixed order: by component id, as its text sorts.
void sortSemanticWork(std::vector<WorkspaceModel::SemanticSegmentationWork>& work);

}  // namespace quessel
