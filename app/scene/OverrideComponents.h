#pragma once

// Override components: the crop overrides that survived screening (the candidate mask of
// CropOverrideScreening.h) are grouped into connected components of one family, each component is
// measured into a ComponentEvidence record, and acceptsComponent (OverrideComponentAcceptance.h)
// decides whether it keeps the crops' classes; a rejected component returns to the full-frame
// classes as a whole.
//
// Components are judged one after another in raster order of their seeds, so a component measured
// later sees the full-frame classes of the components rejected before it. Neighbours are those of
// fourNeighbours (left, right, up, down); water components only join close pixels
// (pixelsAreClose).

#include <cstdint>
#include <span>
#include <vector>

#include "app/scene/ClassFamilyTable.h"
#include "app/scene/ComponentEvidence.h"
#include "app/scene/RVSceneImageFeatures.h"

namespace quessel::RVSceneFamilyRefinement {

// The component of `seed`: candidate pixels whose current class has `family`, grown breadth first
// (for water only over close pixels). Marks them in `visited`. Nothing when the seed or an array
// does not fit the features' grid.
std::vector<std::int64_t> growOverrideComponent(std::int64_t seed, RVSceneFamily family,
                                                const std::vector<bool>& candidate,
                                                std::span<const SceneClassID> classIDs,
                                                const RVSceneImageFeatures& features, const FamilyTable& table,
                                                std::vector<bool>& visited);

// The evidence of one component (see ComponentEvidence.h). Boundary pairs are (component pixel,
// in-grid neighbour) pairs whose neighbour does not continue the component (no candidate, another
// family, or for water a pixel that is not close), counted from both sides; the trusted core is
// touched when any in-grid neighbour, inside the component or not, is in `agreement` with the
// component's family as its full-frame family. The empty record for an empty list, and when an
// index, an array or the features do not fit the grid.
ComponentEvidence measureComponent(RVSceneFamily family, std::span<const std::int64_t> indices,
                                   const RVSceneImageFeatures& features, std::span<const SceneClassID> classIDs,
                                   const std::vector<bool>& candidate, std::span<const std::uint8_t> fullFamilies,
                                   const std::vector<bool>& agreement, const FamilyTable& table,
                                   std::span<const std::uint8_t> winningVotes,
                                   std::span<const std::uint8_t> voteMargins);

// Every candidate component, grown from the lowest unvisited candidate, measured and judged in
// turn; a rejected one takes its full-frame classes in `classIDs`. Returns the number of rejected
// components. Leaves the map alone (and returns 0) when an array does not hold the features' pixel
// count.
std::int64_t judgeOverrideComponents(std::vector<SceneClassID>& classIDs, std::span<const SceneClassID> fullClassIDs,
                                     const std::vector<bool>& candidate, const std::vector<bool>& agreement,
                                     const RVSceneImageFeatures& features, std::span<const std::uint8_t> winningVotes,
                                     std::span<const std::uint8_t> voteMargins, const FamilyTable& table);

}  // namespace quessel::RVSceneFamilyRefinement
