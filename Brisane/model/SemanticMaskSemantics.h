#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Brisane/model/MaskKind.h"

namespace brisane {

// The algorithms that make people and object selections from stored anchors, and the match
// thresholds the segmentation services use when they find a stored anchor again.
namespace SemanticMaskSemantics {

inline constexpr std::string_view personVersion = "vision-person-instance-rev1-encoded-anchor-v1";
inline constexpr std::string_view objectVersion = "vision-foreground-instance-rev1-encoded-click-anchor-v1";
inline constexpr double minimumMatchScore = 0.62;
inline constexpr double minimumWinnerMargin = 0.1;

// `person` with the person version, `object` with the object version; false for anything else.
bool supports(MaskKind kind, const std::optional<std::string>& version);

}  // namespace SemanticMaskSemantics
}  // namespace brisane
