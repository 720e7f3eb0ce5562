#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Brisane/model/MaskKind.h"
#include "Brisane/model/ObjectMaskGuidance.h"
#include "Brisane/model/PersonRegion.h"
#include "Brisane/model/SemanticInstanceAnchor.h"

namespace brisane {

struct MaskComponent;

// Everything that determines the bitmap of one semantic component. Stored beside each replayed
// semantic mask: equal keys mean the stored mask still belongs to the component. Not persisted.
struct SemanticMaskReplayKey {
    MaskKind kind = MaskKind::subject;
    std::vector<SemanticInstanceAnchor> anchors;
    bool selectsAllDetectedPeople = false;
    std::optional<ObjectMaskGuidance> objectGuidance;
    std::optional<std::string> version;
    std::vector<PersonRegion> personRegions;  // canonical
    std::optional<std::string> personModelVersion;  // none when no region needs it

    SemanticMaskReplayKey() = default;
    // The key of a component: its person regions in canonical form, and its person model
    // version only when those regions are not empty.
    explicit SemanticMaskReplayKey(const MaskComponent& component);

    friend bool operator==(const SemanticMaskReplayKey&, const SemanticMaskReplayKey&) = default;
};

}  // namespace brisane

template <>
struct std::hash<brisane::SemanticMaskReplayKey> {
    std::size_t operator()(const brisane::SemanticMaskReplayKey& key) const noexcept;
};
