#pragma once

// The names of people masks and duplicated layers, and finding a person's saved label again.
// Pure functions of their arguments; the model's mask actions and the masking panel share them.
//
// The dashed flag chooses the separators: plain titles put ", " before a position and ": " before
// regions; dashed titles put " — " (space, em dash, space) before both. New masks are named plain;
// the dashed form is made too when the model checks whether a layer still has an automatic name.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Brisane/model/PersonRegion.h"
#include "Brisane/model/SemanticInstanceAnchor.h"
#include "app/workspace/persistence/PersistedPersonLabel.h"

namespace brisane {
struct MaskComponent;
struct MaskLayer;
}  // namespace brisane

namespace brisane::SegmentationService {
struct SemanticMaskInstance;
}

namespace quessel {

// The label of the person `anchor` stands for: the first label with exactly that anchor, else the
// first whose anchor the instance matching pairs with it alone; none when neither.
std::optional<std::size_t> indexOfMatchingInstanceAnchor(const brisane::SemanticInstanceAnchor& anchor,
                                                         std::span<const PersistedPersonLabel> labels);

// One position word per detected person, in detection order: none for a lone person; "Left" /
// "Right" or "Upper" / "Lower" for two, by the larger of their horizontal and vertical distance
// (a tie counts as side by side); for three or more, each by its own centroid: a column word
// ("Left" below x 0.34, "Right" above 0.66, else "Center"), prefixed by "Upper " above y 0.28 or
// "Lower " below 0.72.
std::vector<std::optional<std::string>> personPositionLabel(
    std::span<const brisane::SegmentationService::SemanticMaskInstance> instances);

// "Person 2", followed by the separator and the position word when the label has one.
std::string numberedPersonTitle(const PersistedPersonLabel& label, bool dashed);

// The name the user gave the person, trimmed, when that leaves something; else the numbered title.
std::string personTitle(const PersistedPersonLabel& label, bool dashed);

// The title followed by the separator and the canonical regions' names joined with " + "; the
// title alone when no region is left (none given, or the whole person among them).
std::string appendingRegionNames(const std::string& title, const std::vector<brisane::PersonRegion>& regions,
                                 bool dashed);

// The title of a people component, from the frame's person labels: the people it selects by
// name, number or count ("All People" for a select-all mask unless up to four are all named),
// then its regions.
std::string peopleMaskTitle(const brisane::MaskComponent& component, std::span<const PersistedPersonLabel> labels,
                            bool dashed);

// "<name> Copy", or "<name> Copy 2", "<name> Copy 3" … : the first that no layer is named
// (case-sensitive).
std::string duplicateLayerName(const std::string& name, std::span<const brisane::MaskLayer> existingLayers);

}  // namespace quessel
