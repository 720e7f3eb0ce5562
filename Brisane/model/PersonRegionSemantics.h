#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Brisane/model/PersonRegion.h"

namespace brisane {

// The person-region model and the rules that say whether a stored region selection can be
// made again by this build.
namespace PersonRegionSemantics {

inline constexpr std::string_view modelVersion =
    "mediapipe-selfie-multiclass-256-fp32-context20-vision-intersection-v1";

// The regions the model delivers.
inline constexpr std::array<PersonRegion, 4> supportedRegions = {
    PersonRegion::hair, PersonRegion::facialSkin, PersonRegion::bodySkin, PersonRegion::clothes};

// Empty when the list holds `entirePerson` (the whole person needs no regions); otherwise the
// distinct regions in declaration order, whatever their order and repetitions in the input.
std::vector<PersonRegion> canonicalRegions(const std::vector<PersonRegion>& regions);

// The canonical regions are not empty, all delivered by the model, and the model version is the
// model's.
bool supports(const std::vector<PersonRegion>& regions, const std::optional<std::string>& version);

}  // namespace PersonRegionSemantics
}  // namespace brisane
