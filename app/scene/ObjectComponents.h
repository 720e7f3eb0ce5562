#pragma once

// Two region operations of family refinement: the size of the same-class region each object pixel
// belongs to (used to judge crop overrides), and the splitting of one class component into groups
// owned by its solid interior cores (used by the second pass). Both grow regions with the
// refinement's neighbourhoods (PixelNeighbourhoods.h).

#include <cstdint>
#include <span>
#include <vector>

#include "app/scene/ClassFamilyTable.h"
#include "app/scene/RVSceneImageFeatures.h"

namespace quessel::RVSceneFamilyRefinement {

// One size a pixel: every pixel of an object class (a labelled id of family `other`, or any id
// above 200) gets the pixel count of its 4-connected region of exactly the same id; -1, named
// families and unlabelled ids get 0. Empty when the size is not positive or the map does not hold
// width × height ids.
std::vector<std::int64_t> objectComponentSizes(std::span<const SceneClassID> classIDs, std::int64_t width,
                                               std::int64_t height, const FamilyTable& table);

// Splits one component into groups around its solid cores. The component is eroded as many times
// as min(width, height) / 128 (at least once; a pixel survives an erosion when its whole 3 × 3
// block did and it is off the frame border); the eroded pixels form cores of similar neighbours,
// and cores below the size floor (n / 200 for a component of 6,400 pixels or more, else 32) are
// dropped. With one to sixteen cores, each pixel of the component within as many similar steps as
// the erosion took goes to the nearest core; pixels equally near two cores, or farther, go to
// none. The non-empty groups come back in core order; nothing when no core or more than sixteen
// qualify, or when the mask or features do not cover the frame.
std::vector<std::vector<std::int64_t>> splitIntoCoreGroups(std::span<const std::int64_t> componentIndices,
                                                           const std::vector<bool>& componentMask,
                                                           const RVSceneImageFeatures& features, std::int64_t width,
                                                           std::int64_t height);

}  // namespace quessel::RVSceneFamilyRefinement
